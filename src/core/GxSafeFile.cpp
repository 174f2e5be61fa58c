#include "core/GxSafeFile.h"

bool GxSafeFile::writeXml (const juce::XmlElement& document, const juce::File& target)
{
    return write (target,
                  [&document] (juce::OutputStream& out)
                  {
                      document.writeTo (out, juce::XmlElement::TextFormat());
                      return true;
                  });
}

bool GxSafeFile::write (const juce::File& target, const std::function<bool (juce::OutputStream&)>& writeContent)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        if (! writeContent (out))
            return false;

        // A full disk shows up in the stream's status only after the buffer has gone out; flush also syncs, so the
        // rename below never exposes a file still in flight.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
