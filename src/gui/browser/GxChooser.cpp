#include "gui/browser/GxChooser.h"

#include "core/GxPopupController.h"

juce::String GxChooser::lastTitle;
juce::File GxChooser::lastStart;
juce::String GxChooser::lastPatterns;
int GxChooser::lastFlags = 0;

GxChooser::Responder& GxChooser::currentResponder()
{
    static Responder responder;
    return responder;
}

void GxChooser::launch (std::unique_ptr<juce::FileChooser>& holder, const juce::String& title,
                        const juce::File& initialLocation, const juce::String& patterns, int flags,
                        juce::Component* parent, Completion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastTitle = title;
    lastStart = startFor (initialLocation, (flags & juce::FileBrowserComponent::saveMode) != 0);
    lastPatterns = patterns;
    // The framework would ask on top of confirmSaveTarget, in its own look, and only about the name as typed.
    lastFlags = flags & ~juce::FileBrowserComponent::warnAboutOverwriting;

    if (auto& responder = currentResponder())
    {
        holder.reset();
        juce::MessageManager::callAsync ([url = responder (title), completion] { completion (url); });
        return;
    }

    holder = std::make_unique<juce::FileChooser> (title, lastStart, patterns, true, false, parent);
    holder->launchAsync (lastFlags,
                         [completion] (const juce::FileChooser& chooser) { completion (chooser.getURLResult()); });
}

juce::File GxChooser::startFor (const juce::File& initialLocation, bool isSaving)
{
    if (initialLocation.exists())
        return initialLocation;

    // A dialog opened in a folder that is gone lists nothing, and a file saved there cannot be written.
    if (isSaving)
        return nearestExistingFolder (initialLocation.getParentDirectory())
            .getChildFile (initialLocation.getFileName());

    return nearestExistingFolder (initialLocation);
}

juce::File GxChooser::nearestExistingFolder (const juce::File& location)
{
    // The root always exists but is no place to save into: the home folder is the better last resort.
    for (auto folder = location; folder.getFullPathName().isNotEmpty(); folder = folder.getParentDirectory())
    {
        if (folder == folder.getParentDirectory())
            break;

        if (folder.isDirectory())
            return folder;
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File GxChooser::withExtension (const juce::File& named, const juce::String& extension)
{
    // Either case: the choosers' patterns ignore it, so "Walk.TMPACK" is listed with the packs.
    if (named.hasFileExtension (extension))
        return named;

    return named.getSiblingFile (named.getFileName() + "." + extension);
}

void GxChooser::confirmSaveTarget (const juce::URL& answer, const juce::String& extension, GxPopupController& popups,
                                   std::function<void (const juce::File&)> write)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (answer.isEmpty() || ! answer.isLocalFile())
        return;

    const auto named = answer.getLocalFile();
    const auto file = withExtension (named, extension);

    if (! file.exists())
    {
        write (file);
        return;
    }

    popups.add (GxPopupType::ReplaceExportFile, file.getFullPathName(),
                [file, write = std::move (write)] (int result)
                {
                    if (result == 1)
                        write (file);
                });
}

GxChooser::ScopedResponder::ScopedResponder (Responder responder) : previous (std::move (currentResponder()))
{
    currentResponder() = std::move (responder);
}

GxChooser::ScopedResponder::~ScopedResponder()
{
    currentResponder() = std::move (previous);
}
