# Resources compiled into the program: the interface pictures and the typefaces.
#
# The pictures are our own SVG files in resources/images, drawn by scripts/draw-artwork; juce_add_binary_data names
# each item after its file ("FolderSelected.svg" becomes FolderSelected_svg, letter case kept).
#
# The typefaces are free OpenType faces with CFF outlines from Debian's font packages. They are not kept in the
# repository: each is copied from the installed package under the item name the code expects, so that
# juce_add_binary_data derives that name from the copy's file name ("NexaBold.otf" becomes NexaBold_otf). The
# licence texts of the packages live in resources/fonts and ship with the program.

set(GX_RESOURCES_BUILD_DIR "${CMAKE_CURRENT_BINARY_DIR}/gx_resources")

# Item file name, then the installed face it is made from.
set(GX_FONT_ITEMS
    "NexaBold.otf" "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf"
    "Wavehaus128Bold.otf" "/usr/share/fonts/opentype/inter/Inter-Bold.otf"
    "Wavehaus95SemiBold.otf" "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf")

file(GLOB GX_PICTURE_ITEMS CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/images/*.svg")
list(SORT GX_PICTURE_ITEMS)
# juce_add_binary_data regenerates only when its list of inputs is rewritten, which happens at configure time: a
# redrawn picture must therefore configure again, or the program would keep the old drawing.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GX_PICTURE_ITEMS})
set(GX_BINARY_DATA_SOURCES ${GX_PICTURE_ITEMS})

list(LENGTH GX_FONT_ITEMS gx_font_item_count)
math(EXPR gx_font_last "${gx_font_item_count} - 1")
foreach(index RANGE 0 ${gx_font_last} 2)
    math(EXPR source_index "${index} + 1")
    list(GET GX_FONT_ITEMS ${index} item_name)
    list(GET GX_FONT_ITEMS ${source_index} source_file)

    if(NOT EXISTS "${source_file}")
        message(FATAL_ERROR "Typeface ${source_file} is missing: install fonts-league-spartan and fonts-inter")
    endif()

    # The fonts are drawn through their CFF outlines; a TrueType-flavoured file would be a different face.
    file(READ "${source_file}" signature LIMIT 4 HEX)
    if(NOT signature STREQUAL "4f54544f") # "OTTO"
        message(FATAL_ERROR "Typeface ${source_file} is not OpenType with CFF outlines")
    endif()

    # configure_file tracks the source, so a changed package font is copied again and the data regenerated.
    set(copied_file "${GX_RESOURCES_BUILD_DIR}/fonts/${item_name}")
    configure_file("${source_file}" "${copied_file}" COPYONLY)
    list(APPEND GX_BINARY_DATA_SOURCES "${copied_file}")
endforeach()

juce_add_binary_data(gx_binary_data
    NAMESPACE GxBinaryData
    HEADER_NAME GxBinaryData.h
    SOURCES ${GX_BINARY_DATA_SOURCES})

# The plug-in is a shared object and links this library.
set_target_properties(gx_binary_data PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The typefaces are embedded, so their licences travel with the program.
include(GNUInstallDirs)
install(FILES
    "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-Inter.txt"
    "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-LeagueSpartan.txt"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}/fonts")
