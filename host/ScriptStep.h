// One step of a host script, as the parser reads it from one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class StepKind
{
    Attach,          // attach mv80
    Detach,          // detach
    Press,           // press 5 6
    Release,         // release 5
    ReleaseAll,      // release all
    Joystick,        // joystick 10 -3
    Twist,           // twist +2 [count]
    Unplug,          // unplug
    Plug,            // plug
    Wait,            // wait 200
    Expect,          // expect CODE [LEVEL] [timeout MS]
    Call,            // call setKeyLEDState 1 0 5 1
    Picture,         // picture
    ContextInit,     // context-init
    ContextFinalize, // context-finalize
    Finalize,        // finalize
    Say,             // say some text
    Quit             // quit
};

// An argument of a native function call.
struct CallArgument
{
    enum class Type
    {
        Number,
        Truth,
        Text,
        Wrong
    };
    Type type = Type::Number;
    uint32_t number = 0;
    bool truth = false;
    std::string text;
};

struct ScriptStep
{
    StepKind kind = StepKind::Say;
    int line = 0;       // line number in the script, from 1
    std::string source; // the line as written, without comment and outer blanks

    std::string model;                   // Attach
    std::vector<int> keys;               // Press, Release
    int x = 0, y = 0;                    // Joystick
    int twistStep = 0;                   // Twist: change of the twist counter per report
    int count = 1;                       // Twist: number of reports
    int milliseconds = 0;                // Wait; Expect time-out
    std::string code;                    // Expect
    std::string level;                   // Expect: pattern, '*' matches any run; empty matches all
    std::string function;                // Call
    std::vector<CallArgument> arguments; // Call
    std::string text;                    // Say
};
