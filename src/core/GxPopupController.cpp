#include "core/GxPopupController.h"

#include <algorithm>
#include <optional>

namespace
{
// What the drives of the other desktop systems refuse in a name, as the user reads it.
const juce::String badNameRule ("names with : ? * \" < > | or \\, or ending in a dot or a space, cannot be on exFAT, "
                                "FAT or NTFS, nor names too long for the drive");

// An export's cause stands on a line of its own under the words every failed export says.
juce::String exportFailure (const char* cause, const juce::String& file)
{
    return juce::String ("Failed to export pack.\r\n") + cause + "\r\n\r\nThe pack could not be written to:\r\n\r\n"
           + file;
}

// Each family of messages answers for its own types and leaves every other one to the next family.
using MessageText = std::optional<juce::String>;

MessageText packImportMessage (GxPopupType type, const juce::String& text)
{
    using Type = GxPopupType;
    if (type == Type::PackImportFailed)
        return "Failed to import pack.\r\n\r\nThe file may be damaged.";
    if (type == Type::PackImportNotWritten)
        return "Failed to import pack. The drive may be full.\r\n\r\nIts files could not be written to:\r\n\r\n" + text;
    if (type == Type::PackImportNameClash)
        return "Failed to import pack. Other files kept taking the names its files needed.\r\n\r\nIts files could "
               "not be placed in:\r\n\r\n"
               + text;
    if (type == Type::PackImportRefused)
        return "Failed to import pack. The drive would not take its files.\r\n\r\nThey could not be written "
               "to:\r\n\r\n"
               + text;
    if (type == Type::PackImportReadOnly)
        return "Failed to import pack. The drive is read-only.\r\n\r\nIts files could not be written to:\r\n\r\n"
               + text;
    if (type == Type::PackImportNoPermission)
        return "Failed to import pack. You have no permission to change this folder.\r\n\r\nIts files could not be "
               "written to:\r\n\r\n"
               + text;
    if (type == Type::PackImportBadName)
        return "Failed to import pack. The drive cannot hold the name of this file (" + badNameRule + "):\r\n\r\n"
               + text;
    if (type == Type::PackImportBadNames)
        return "Failed to import pack. The drive cannot hold the names of these files (" + badNameRule + "):\r\n\r\n"
               + text;
    if (type == Type::PackImportIncomplete)
        return "The pack was imported without these parts, which its file holds damaged, too large or not at "
               "all:\r\n\r\n"
               + text;
    if (type == Type::PackImportRenamed)
        return "The pack was imported. These of its parts took other names, as the names were in use:\r\n\r\n" + text;
    return std::nullopt;
}

MessageText packExportMessage (GxPopupType type, const juce::String& text)
{
    using Type = GxPopupType;
    if (type == Type::PackExportFailed)
        return "Failed to export pack.";
    if (type == Type::PackExportNotWritten)
        return exportFailure ("The drive may be full.", text);
    if (type == Type::PackExportReadOnly)
        return exportFailure ("The drive is read-only.", text);
    if (type == Type::PackExportNoPermission)
        return exportFailure ("You have no permission to change this folder.", text);
    if (type == Type::PackExportBadName)
        return "Failed to export pack.\r\nThe drive cannot hold the name of this file (" + badNameRule + "):\r\n\r\n"
               + text;
    if (type == Type::PackExportRefused)
        return exportFailure ("The drive would not take the file.", text);
    if (type == Type::PackExportFolderMissing)
        return exportFailure ("The folder is not there any more (its drive may have been unplugged).", text);
    return std::nullopt;
}

// Packs and the pictures given to them.
MessageText packMessage (GxPopupType type, const juce::String& text)
{
    using Type = GxPopupType;
    if (type == Type::PackNameExists)
        return "Pack with the following name already exists:\r\n\r\n" + text;
    if (type == Type::PackImageFailed)
        return "Failed to assign pack image:\r\n\r\n" + text;
    if (type == Type::ImageLoadFailed)
        return "Failed to load image file.";
    if (type == Type::ImageTooLarge)
        return "The image file is too large.\r\n\r\nPictures up to " + text + " pixels can be used.";
    if (type == Type::ImageSaveFailed)
        return "Failed to save image file:\r\n\r\n" + text;
    return std::nullopt;
}

MessageText presetMessage (GxPopupType type, const juce::String& text)
{
    using Type = GxPopupType;
    if (type == Type::PresetSystemFailed)
        return "Failed to create preset system on your drive.\r\n\r\nPlease contact support if the problem persists.";
    if (type == Type::PresetLoadFailed)
        return "Failed to load preset with name:\r\n\r\n" + text;
    if (type == Type::PresetSaveFailed)
        return "Failed to save preset with name:\r\n\r\n" + text;
    if (type == Type::PresetNameIsFactory)
        return "Failed to save preset with name:\r\n\r\n" + text
               + "\r\n\r\nA factory preset has this name. Please choose another name.";
    if (type == Type::PresetNameExists)
        return "Preset with the following name already exists:\r\n\r\n" + text;
    if (type == Type::NewerVersionState)
        return "The preset or plugin state was saved with newer version of Trommix";
    if (type == Type::QuickSlotTaken)
        return "Another running copy of Trommix filled this quick preset slot first:\r\n\r\n" + text;
    return std::nullopt;
}

// What the library and the files written at a quit could or could not save.
MessageText savingMessage (GxPopupType type, const juce::String& text)
{
    using Type = GxPopupType;
    if (type == Type::LibrarySaveFailed)
        return "Failed to save your library (packs, favourites, quick presets, sample folders) to:\r\n\r\n" + text
               + "\r\n\r\nYour changes stay in Trommix while it runs. Saving is tried again with your next change "
                 "and when Trommix quits.";
    if (type == Type::IndexUnreadable)
        return "A library index could not be read. It was kept as:\r\n\r\n" + text
               + "\r\n\r\nThe library starts from what could be found.";
    if (type == Type::LibraryEntriesDropped)
        return "Your library was saved to:\r\n\r\n" + text
               + "\r\n\r\nTo make room for your latest change, the oldest entries kept for places that are not "
                 "there now (as on a drive not plugged in) were left out.";
    if (type == Type::LibraryChangesKept)
        return "Changes to your library that could not be saved when Trommix last closed were saved now to:"
               "\r\n\r\n"
               + text;
    if (type == Type::QuitSaveFailed)
        return "When Trommix last quit, it could not save these files, so the changes of that session to them are "
               "missing:\r\n\r\n"
               + text;
    return std::nullopt;
}

MessageText confirmationMessage (GxPopupType type, const juce::String& text)
{
    using Type = GxPopupType;
    if (type == Type::DeletePack)
        return "Are you sure you want to delete " + text + " pack.\r\n\r\nRemove presets along with the pack?";
    if (type == Type::DeletePreset)
        return "Are you sure you want to delete this preset:\r\n\r\n" + text;
    if (type == Type::RemoveFolder)
        return "Are you sure you want to remove this folder from the list:\r\n\r\n" + text;
    if (type == Type::ReplacePreset)
        return "A preset with this name already exists. Replace it?\r\n\r\n" + text;
    if (type == Type::RemoveSample)
        return "Are you sure you want to remove this sample from the user samples:\r\n\r\n" + text;
    if (type == Type::ReplaceExportFile)
        return "A file with this name already exists. Replace it?\r\n\r\n" + text;
    return std::nullopt;
}

// Samples and the loop export.
MessageText sampleMessage (GxPopupType type, const juce::String& text)
{
    using Type = GxPopupType;
    if (type == Type::MissingSamples)
        return "The following audio samples are missing or invalid:";
    if (type == Type::UserSampleImportFailed)
        return "Failed to import new user sample";
    if (type == Type::LoopExportFailed)
        return "Failed to export the loop to:\r\n\r\n" + text;
    return std::nullopt;
}

juce::String messageFor (GxPopupType type, const juce::String& text)
{
    for (const auto family : { packImportMessage, packExportMessage, packMessage, presetMessage, savingMessage,
                               confirmationMessage, sampleMessage })
        if (auto message = family (type, text))
            return std::move (*message);

    // UnspecifiedError says nothing of its own, and a value outside the enumeration, which can only come from a
    // cast, shows as one.
    return {};
}
} // namespace

//==============================================================================
GxPopupController::Popup::Popup (GxPopupType popupType, const juce::String& text, ResultCallback callback)
    : type (popupType),
      message (messageFor (type, text)),
      listText (type == GxPopupType::MissingSamples ? text : juce::String()),
      resultCallback (std::move (callback))
{}

juce::String GxPopupController::Popup::getTitleText() const
{
    // An import that went through, renamed or short of damaged parts, is news about a success: "Error" would have
    // the user look for what failed and perhaps import again.
    if (type == GxPopupType::PackImportRenamed || type == GxPopupType::PackImportIncomplete)
        return "Pack Imported";

    // So is a save that went through late or had to leave out entries the user cannot see now.
    if (type == GxPopupType::LibraryChangesKept || type == GxPopupType::LibraryEntriesDropped)
        return "Library Saved";

    // The preset was stored; only its slot differs from the one clicked.
    if (type == GxPopupType::QuickSlotTaken)
        return "Quick Preset Stored";

    return isConfirmation() ? "Warning" : "Error";
}

bool GxPopupController::Popup::isConfirmation() const noexcept
{
    return type == GxPopupType::DeletePack || type == GxPopupType::DeletePreset || type == GxPopupType::RemoveFolder
           || type == GxPopupType::ReplacePreset || type == GxPopupType::RemoveSample
           || type == GxPopupType::ReplaceExportFile;
}

bool GxPopupController::Popup::addToList (const juce::String& text)
{
    jassert (type == GxPopupType::MissingSamples);

    // Whole lines are compared: a path that merely occurs inside a longer listed path is another file. An empty path
    // adds nothing worth a line.
    if (text.isEmpty() || juce::StringArray::fromLines (listText).contains (text))
        return false;

    listText << "\r\n" << text;
    return true;
}

//==============================================================================
GxPopupController::GxPopupController() = default;

GxPopupController::~GxPopupController()
{
    while (! popups.empty())
        removePopup (*popups.back());
}

void GxPopupController::addPopupMessage (GxPopupType type, const juce::String& text, ResultCallback callback)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        add (type, text, std::move (callback));
        return;
    }

    // If no message loop takes the call, it is dropped with its copies on this thread; nothing is shown.
    juce::MessageManager::callAsync (
        [target = safeThis, type, text, callback = std::move (callback)]() mutable
        {
            if (auto* controller = target.get())
                controller->add (type, text, std::move (callback));
        });
}

void GxPopupController::add (GxPopupType type, const juce::String& text, ResultCallback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto shown = text;

    if (type == GxPopupType::MissingSamples)
    {
        // A view lays out each line of the list as one word, at a cost that grows with the square of its length; a
        // path from a damaged document can be thousands of characters long. The end of a path names the file, so
        // it stays.
        constexpr int longestLine = 256;
        if (shown.length() > longestLine)
            shown = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) + shown.getLastCharacters (longestLine - 1);

        for (auto& popup : popups)
        {
            if (popup->getType() == GxPopupType::MissingSamples)
            {
                if (popup->addToList (shown))
                    listeners.call ([&popup] (Listener& l) { l.popupListChanged (*popup); });

                return;
            }
        }
    }

    popups.push_back (std::make_unique<Popup> (type, shown, std::move (callback)));
    auto& added = *popups.back();
    listeners.call ([&added] (Listener& l) { l.popupAdded (added); });
}

void GxPopupController::answer (Popup& popup, int result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! contains (popup))
        return;

    if (popup.isConfirmation())
    {
        // The callback may request popups, or even take the queue down with it; a copy keeps it alive while it
        // runs, and the popup is removed only if both still exist afterwards.
        const auto callback = popup.resultCallback;
        const juce::WeakReference<GxPopupController> alive (this);

        if (callback != nullptr)
            callback (result);

        if (alive == nullptr || ! contains (popup))
            return;
    }

    removePopup (popup);
}

GxPopupController::Popup* GxPopupController::getPopup (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumPopups()) ? popups[(size_t) index].get() : nullptr;
}

bool GxPopupController::contains (const Popup& popup) const noexcept
{
    return std::any_of (popups.begin(), popups.end(), [&popup] (const auto& p) { return p.get() == &popup; });
}

void GxPopupController::removePopup (Popup& popup)
{
    const auto isThis = [&popup] (const auto& p) { return p.get() == &popup; };

    if (std::none_of (popups.begin(), popups.end(), isThis))
        return;

    listeners.call ([&popup] (Listener& l) { l.popupRemoved (popup); });

    // A listener may have queued popups meanwhile, which moves the entry; it is looked up once they are done.
    if (const auto entry = std::find_if (popups.begin(), popups.end(), isThis); entry != popups.end())
    {
        const auto removed = std::move (*entry);
        popups.erase (entry);
    }
}
