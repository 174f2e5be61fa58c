# JUCE as the project uses it: one set of switches for every object, and the modules compiled once into
# gx_juce, which the programs and tests link. The plug-in compiles its own copy through its wrapper target.

set(GX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils)

get_target_property(GX_JUCE_MODULE_PATH juce::juce_core INTERFACE_JUCE_MODULE_PATH)

add_library(gx_juce_config INTERFACE)
target_compile_features(gx_juce_config INTERFACE cxx_std_20)
target_include_directories(gx_juce_config INTERFACE "${GX_JUCE_MODULE_PATH}")
target_compile_definitions(gx_juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)
foreach(module IN LISTS GX_JUCE_MODULES)
    target_compile_definitions(gx_juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_link_libraries(gx_juce_config INTERFACE juce::juce_recommended_config_flags)

# Our own code gets JUCE's recommended warnings; JUCE's sources are not ours to fix.
add_library(gx_warnings INTERFACE)
target_link_libraries(gx_warnings INTERFACE juce::juce_recommended_warning_flags)

add_library(gx_juce STATIC)
foreach(module IN LISTS GX_JUCE_MODULES)
    target_link_libraries(gx_juce PRIVATE juce::${module})
endforeach()
target_link_libraries(gx_juce PUBLIC gx_juce_config PkgConfig::GX_CODECS)
# The name a patchbay shows for the program; the framework reads it in its JACK source alone, at build time.
target_compile_definitions(gx_juce PRIVATE "JUCE_JACK_CLIENT_NAME=\"Trommix 3\"")
