/*
 * Joins the learn manager's mapping table to boxes laid over the editor's controls. Each command
 * id indexes the same entry in boxes, learn.mappings and GxGlobal::midiCommands. The constructor
 * finds the targets once, so the panels holding them must already exist. Clicks pass from a box to
 * the learn manager, and the listener callbacks bring learned, removed or reloaded values back to
 * the box. When learning switches, visibility, bounds and values are refreshed together.
 */
#include "gui/panels/GxMidiMappingPanel.h"

#include "engine/GxManager.h"
#include "gui/control/GxControlPanel.h"
#include "gui/panels/GxPadsPanel.h"
#include "gui/panels/GxSampleEditorPanel.h"
#include "gui/panels/GxVolumeMixerPanel.h"
#include "gui/sequencer/GxBottomPanel.h"
#include "gui/sequencer/GxSequencerPanel.h"
#include "gui/shell/GxEditor.h"
#include "gui/shell/GxInert.h"

namespace
{
// Radio group of the overlay button itself. JUCE looks for group members among children of the
// same parent, so this id acts on the overlay's siblings and not on the boxes inside it.
constexpr int mappingPanelRadioGroup = 479;

/** The first component under root, depth first, whose identifier is id. The panels nest their learnable
    controls at different depths (the dice controller, the mixer strips), so the search goes all the way down. */
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    // Every direct child is compared before any of them is entered, so a match on this level wins
    // over one nested inside an earlier sibling. root itself is not compared.
    for (auto* child : root.getChildren())
        if (child->getComponentID() == id)
            return child;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

// Both ends count: isIn (72, 33, 72) is true and isIn (73, 33, 72) is false.
bool isIn (int id, int first, int last)
{
    return id >= first && id <= last;
}

} // namespace

GxMidiMappingPanel::GxMidiMappingPanel (GxManager& managerToUse, GxEditor& editorToUse)
    : juce::Button ({}), manager (managerToUse), editor (editorToUse), learn (managerToUse.midiLearnManager)
{
    learn.addListener (this);

    for (int id = 0; id < GxGlobal::numMidiCommands; ++id)
    {
        // A box is made even when no target is found, because getBox dereferences the entry
        // without a null check.
        auto box = std::make_unique<GxMidiMappingBox> (findTarget (editor, id));
        // The raw pointer stays valid for the handler after the move into boxes, since moving a
        // unique_ptr leaves the object where it is.
        auto* boxPointer = box.get();
        box->onClick = [this, id, boxPointer]
        {
            // A radio click also turns the previous box off, which calls here too and must not pick it.
            if (boxPointer->getToggleState())
                selectCommand (id);
        };
        // Only the table is changed here; the box clears its text in removeMappingChanged.
        box->removeButton.onClick = [this, id] { learn.removeMapping ((juce::uint8) id); };
        // The MIDI edition's sample controls are dead: a learn box over them would promise what they cannot do.
        if (! (GxGlobal::isMidiEdition && GxInert::isSampleCommand (GxGlobal::midiCommands[(size_t) id].name)))
            addAndMakeVisible (*box);
        // A box that was not added as a child is stored too, so the loops over boxes meet no null
        // entry.
        boxes[(size_t) id] = std::move (box);
    }

    onClick = [this] { deselectAll(); };
    // In a radio group a click leaves an already lit button on, and onClick still runs, so each
    // click on the bare overlay deselects.
    setClickingTogglesState (true);
    setRadioGroupId (mappingPanelRadioGroup);
}

GxMidiMappingPanel::~GxMidiMappingPanel()
{
    // Callbacks must stop before the boxes go, because they dereference them. The boxes are then
    // deleted in reverse order while the overlay is still a whole component to detach from.
    learn.removeListener (this);
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        it->reset();
}

// The id range picks the panel to search, then the command's name is looked up there. Id 40, for
// example, falls in 33..72 and is searched for in the sequencer panel only.
juce::Component* GxMidiMappingPanel::findTarget (GxEditor& editor, int id)
{
    if (! juce::isPositiveAndBelow (id, GxGlobal::numMidiCommands))
        return nullptr;

    const auto& name = GxGlobal::midiCommands[(size_t) id].name;
    juce::Component* container = nullptr;

    if (isIn (id, 0, 32) || id == 127 || id == 128)
        container = &editor.getControlPanel();
    else if (isIn (id, 33, 72))
        container = &editor.getSequencerPanel();
    else if (isIn (id, 73, 88))
        container = &editor.getBottomPanel();
    else if (isIn (id, 89, 106) || isIn (id, 117, 124))
        container = &editor.getPadsPanel();
    else if (isIn (id, 107, 116) || isIn (id, 129, 136))
        container = &editor.getMixerPanel();
    else if (isIn (id, 125, 126))
        container = &editor.getSampleEditorPanel();

    // The first and last step and the all-tracks selector may sit in the grid rather than in the control strip.
    if (container == nullptr)
        return nullptr;
    if (auto* found = findById (*container, name))
        return found;
    if (id == 17 || id == 18 || id == 25)
        return findById (editor.getSequencerPanel(), name);
    return nullptr;
}

int GxMidiMappingPanel::getNumResolvedTargets() const
{
    // Targets are safe pointers, so the count drops if a control is deleted later.
    int count = 0;
    for (const auto& box : boxes)
        count += box->target != nullptr ? 1 : 0;
    return count;
}

//==============================================================================
void GxMidiMappingPanel::selectCommand (int id)
{
    // The id names the command to be learned; the box's current mode decides whether the hint asks
    // for a controller or a note.
    learn.mappingComponent = (juce::uint8) id;
    learn.setShowAssingState (getBox (id).controllerMode
                                  ? GxMidiLearnManager::MidiLearnAssignedState::AwaitControlChange
                                  : GxMidiLearnManager::MidiLearnAssignedState::AwaitNote);
}

void GxMidiMappingPanel::deselectAll()
{
    learn.mappingComponent = GxMidiLearnManager::none;
    learn.setShowAssingState (GxMidiLearnManager::MidiLearnAssignedState::SelectControl);
    // The boxes are children of the overlay, outside its radio group, so they are switched off by
    // hand, without notification.
    for (auto& box : boxes)
        box->setToggleState (false, juce::dontSendNotification);
}

// Ids that no branch names, such as 0..16, 73..88, 127 and 128, keep the visibility they have. The
// two pad ranges exclude each other: with the pads panel open, 89..106 show while the bank is
// active and 117..124 while it is not.
void GxMidiMappingPanel::updateVisibility()
{
    const auto panel = manager.getCurrentEditorPanel();
    const auto bankActive = manager.arrayOfRemixesManager.active.load();

    for (int id = 0; id < GxGlobal::numMidiCommands; ++id)
    {
        auto& box = getBox (id);
        if (id == 17 || id == 18 || id == 25 || isIn (id, 33, 72))
            box.setVisible (panel == GxEditorPanel::None);
        else if (isIn (id, 89, 106))
            box.setVisible (panel == GxEditorPanel::ArrayOfSequences && bankActive);
        else if (isIn (id, 117, 124))
            box.setVisible (panel == GxEditorPanel::ArrayOfSequences && ! bankActive);
        else if (isIn (id, 107, 116) || isIn (id, 129, 136))
            box.setVisible (panel == GxEditorPanel::Mixer);
        else if (id == 125 || id == 126)
            box.setVisible (panel == GxEditorPanel::SampleEditor);
    }
}

void GxMidiMappingPanel::midiLearnActiveChanged (bool)
{
    updateVisibility();
    // The controls may have moved since the last layout, so the boxes are placed again before they
    // are filled.
    resized();

    for (int id = 0; id < GxGlobal::numMidiCommands; ++id)
    {
        const auto& mapping = learn.mappings[(size_t) id];
        const auto controllerMode = mapping.ccOrKeyMode.load();
        auto& box = getBox (id);
        box.setToggleState (false, juce::dontSendNotification);
        // A mapping holds separate numbers for controller and key; its mode picks the one shown.
        box.showValue (controllerMode ? mapping.parameterMapped.load() : mapping.parameterKeyMapped.load(),
                       controllerMode);
    }
}

void GxMidiMappingPanel::mappedComponentChanged (juce::uint8 value, juce::uint8 id)
{
    // The id is a byte and can lie beyond the table, so it is checked before it indexes boxes.
    if (id >= GxGlobal::numMidiCommands)
        return;
    auto& box = getBox (id);
    // The callback carries no mode, so the value is shown in the mode the box already has.
    box.showValue (value, box.controllerMode);
    // The mappings list of the settings changes the table too, while learning is off and no hint is shown.
    if (learn.isActive.load())
        learn.setShowAssingState (box.controllerMode ? GxMidiLearnManager::MidiLearnAssignedState::AwaitControlChange
                                                     : GxMidiLearnManager::MidiLearnAssignedState::AwaitNote);
}

void GxMidiMappingPanel::removeMappingChanged (juce::uint8 id)
{
    if (id >= GxGlobal::numMidiCommands)
        return;
    auto& box = getBox (id);
    box.showValue (GxMidiLearnManager::none, box.controllerMode);
    if (learn.isActive.load())
        learn.setShowAssingState (GxMidiLearnManager::MidiLearnAssignedState::SelectControl);
}

//==============================================================================
void GxMidiMappingPanel::resized()
{
    const auto h = getHeight();

    for (auto& box : boxes)
    {
        // A box without a living target keeps its old bounds.
        auto* target = box->target.getComponent();
        if (target == nullptr)
            continue;

        const auto id = target->getComponentID();
        auto local = target->getLocalBounds();
        if (id.startsWith ("Volume T") || id.startsWith ("Volume M"))
        {
            // The trim follows the overlay's height, not the control's. At h = 650, d is 59, so a
            // slider 300 high gets a box from y = 59 that is 241 high; a slider shorter than d
            // gets height 0.
            const auto d = (int) ((float) h * 0.092f);
            local = { 0, d, local.getWidth(), std::max (0, local.getHeight() - d) };
        }
        else if (id.contains ("Solo") || id.contains ("Mute"))
        {
            // At h = 650 a button 40 high gets a box from y = 3 that is 34 high, leaving 3 pixels
            // free above and below.
            local = { 0, (int) ((float) h * 0.006f), local.getWidth(),
                      std::max (0, local.getHeight() - (int) ((float) h * 0.01f)) };
        }
        // Converts from the target's coordinates to the overlay's, however deeply the target is
        // nested.
        box->setBounds (getLocalArea (target, local));
    }
}

void GxMidiMappingPanel::paintButton (juce::Graphics& g, bool, bool)
{
    // The cast picks the byte overload of withAlpha: 0x4c of 255 is about 30 percent black.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
}
