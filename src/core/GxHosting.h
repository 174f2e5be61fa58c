#pragma once

/** True when this process is our own standalone program, false inside a plug-in host and in the test programs.
    The test reads the framework's process-wide wrapper type
    (juce::PluginHostType::jucePlugInClientCurrentWrapperType), which the standalone program's start-up sets to
    wrapperType_Standalone before it builds the processor; the plug-in wrappers set their own type, and a process
    that sets none (the tests) keeps wrapperType_Undefined and so counts as not standalone. Any thread. */
bool gxIsStandaloneProgram() noexcept;
