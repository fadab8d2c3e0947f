/*
 * Turns one script line into a step or an error message, and holds the help text for the steps. A
 * line is first split into tokens, which remember whether they were quoted, and then read by a
 * parser that picks the step kind from the first token and checks the rest. The first failure ends
 * the parsing of the line and leaves its message in the result. Each line is parsed by itself, so
 * nothing here knows which keypad is attached or what earlier steps did.
 */
#include "host/ScriptParser.h"

#include "bridge/NativeFunctionNames.h"
#include "host/KeypadModel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// Keeps the quoting apart from the text, because a quoted word is never a keyword or a number:
// "all", "timeout", "true" and "5" in quotes are plain text.
struct Token
{
    std::string text;
    bool quoted = false;
};

// Splits on blanks; "double quoted" tokens may hold blanks, \" and \\; '#' outside
// quotes ends the line. Returns false on an unterminated quote.
bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* withoutComment)
{
    size_t i = 0;
    // Where the source text stops: the line's end, or the '#' that starts a comment.
    size_t end = line.size();
    while (i < line.size()) {
        const char c = line[i];
        // Carriage returns count as blanks, so lines with CR LF ends parse the same.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '#') {
            end = i;
            break;
        }
        Token token;
        if (c == '"') {
            token.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                // A backslash escapes only a quote or another backslash; before anything else it
                // stays, so \n in a script is two characters, not a line break.
                if (q == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
                    q = line[i++];
                token.text += q;
            }
            if (!closed)
                return false;
        } else {
            // A '#' ends the token even without a blank before it, so "press 5#low" is press 5
            // with a comment. A quote in the middle of such a token is an ordinary character.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '\n' && line[i] != '#')
                token.text += line[i++];
        }
        tokens->push_back(token);
    }
    // The trimmed text is kept beside the tokens because splitting loses the blanks and quotes
    // that a say step prints.
    std::string kept = line.substr(0, std::min(end, line.size()));
    const size_t first = kept.find_first_not_of(" \t\r\n");
    const size_t last = kept.find_last_not_of(" \t\r\n");
    *withoutComment =
        first == std::string::npos ? std::string() : kept.substr(first, last - first + 1);
    return true;
}

// Strict decimal integer in [low, high]; a leading '+' or '-' only when `signedOk`.
bool parseInteger(const Token& token, long long low, long long high, bool signedOk,
                  long long* value)
{
    const std::string& s = token.text;
    if (token.quoted || s.empty())
        return false;
    size_t start = 0;
    if (s[0] == '+' || s[0] == '-') {
        if (!signedOk)
            return false;
        start = 1;
    }
    // Refuses a lone sign, and more than 12 digits, which keeps the conversion below from
    // overflowing. Leading zeros count towards the 12.
    if (start == s.size() || s.size() - start > 12)
        return false;
    for (size_t i = start; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v < low || v > high)
        return false;
    *value = v;
    return true;
}

// Shows the token as it was read, with its double quotes gone and its escapes resolved.
std::string quote(const Token& token)
{
    return "'" + token.text + "'";
}

// Fills the step in a result that the caller owns. Success is not reported: the result simply
// stays as the caller set it up, and only a failure changes its flags. There must be at least one
// token, since the first is read unchecked.
class LineParser
{
public:
    LineParser(std::vector<Token> tokens, int lineNumber, ParsedLine* out)
        : tokens(std::move(tokens)), lineNumber(lineNumber), out(out)
    {
    }

    void parse();

private:
    // Takes back the step mark the caller has set and words the error around the token at the
    // given index, or the line's end when there is none. Fields already stored in the step stay,
    // so a failed result's step must not be used.
    void fail(const std::string& expected, size_t at)
    {
        out->ok = false;
        out->isStep = false;
        std::string text = "line " + std::to_string(lineNumber) + ": expected " + expected;
        if (at < tokens.size())
            text += ", got " + quote(tokens[at]);
        else
            text += ", got the end of the line";
        out->error = text;
    }
    // Takes the index of the last token allowed. For "detach now" that is 0, so the token at 1
    // fails with "expected nothing more after 'detach', got 'now'". The callers use it as their
    // last check and can ignore the result, since the error is already recorded.
    bool noMoreAfter(size_t last, const std::string& usage)
    {
        if (tokens.size() <= last + 1)
            return true;
        fail("nothing more after '" + usage + "'", last + 1);
        return false;
    }
    // A missing token and a bad one fail with the same expectation. The caller must return on
    // false, or a later check could replace the message.
    bool integerAt(size_t at, long long low, long long high, bool signedOk, const std::string& what,
                   long long* value)
    {
        if (at < tokens.size() && parseInteger(tokens[at], low, high, signedOk, value))
            return true;
        fail(what, at);
        return false;
    }
    void parseKeys(const std::string& verb);
    void parseExpect();
    void parseCall();

    std::vector<Token> tokens;
    int lineNumber;
    ParsedLine* out;
};

void LineParser::parse()
{
    ScriptStep& step = out->step;
    const std::string& verb = tokens[0].text;
    long long value = 0;
    // A quoted first word is no step, even if its text is a step name.
    if (tokens[0].quoted) {
        fail("a step such as 'attach', 'press' or 'call' (see --help)", 0);
        return;
    }
    if (verb == "attach") {
        step.kind = StepKind::Attach;
        if (tokens.size() < 2 || !keypadModelByName(tokens[1].text) || tokens[1].quoted) {
            fail(std::string("a keypad model after 'attach': ") + keypadModelNames(), 1);
            return;
        }
        step.model = tokens[1].text;
        noMoreAfter(1, "attach MODEL");
    } else if (verb == "detach" || verb == "unplug" || verb == "plug" || verb == "picture" ||
               verb == "context-init" || verb == "context-finalize" || verb == "finalize" ||
               verb == "quit") {
        // Quit is what remains when no other name fits, so a verb added to the condition above
        // needs its own case here, or it would end the script.
        step.kind = verb == "detach"             ? StepKind::Detach
                    : verb == "unplug"           ? StepKind::Unplug
                    : verb == "plug"             ? StepKind::Plug
                    : verb == "picture"          ? StepKind::Picture
                    : verb == "context-init"     ? StepKind::ContextInit
                    : verb == "context-finalize" ? StepKind::ContextFinalize
                    : verb == "finalize"         ? StepKind::Finalize
                                                 : StepKind::Quit;
        noMoreAfter(0, verb);
    } else if (verb == "press" || verb == "release") {
        parseKeys(verb);
    } else if (verb == "joystick") {
        step.kind = StepKind::Joystick;
        const std::string range = "a joystick position from -127 to 128";
        if (!integerAt(1, -127, 128, true, "X: " + range, &value))
            return;
        step.x = static_cast<int>(value);
        if (!integerAt(2, -127, 128, true, "Y: " + range, &value))
            return;
        step.y = static_cast<int>(value);
        noMoreAfter(2, "joystick X Y");
    } else if (verb == "twist") {
        step.kind = StepKind::Twist;
        if (!integerAt(1, -255, 255, true, "a twist step from -255 to 255, such as +2 or -1",
                       &value))
            return;
        step.twistStep = static_cast<int>(value);
        // COUNT may be left out; the step then keeps the count it was created with.
        if (tokens.size() > 2) {
            if (!integerAt(2, 1, 1000, false, "a number of reports from 1 to 1000", &value))
                return;
            step.count = static_cast<int>(value);
        }
        // Index 2 also suits a line without COUNT, as a shorter line passes the check.
        noMoreAfter(2, "twist STEP COUNT");
    } else if (verb == "wait") {
        step.kind = StepKind::Wait;
        if (!integerAt(1, 0, ScriptParser::MaxMilliseconds, false,
                       "milliseconds from 0 to " + std::to_string(ScriptParser::MaxMilliseconds),
                       &value))
            return;
        step.milliseconds = static_cast<int>(value);
        noMoreAfter(1, "wait MS");
    } else if (verb == "expect") {
        parseExpect();
    } else if (verb == "call") {
        parseCall();
    } else if (verb == "say") {
        step.kind = StepKind::Say;
        // The text is taken from the source line by the caller.
    } else {
        fail("a step such as 'attach', 'press' or 'call' (see --help)", 0);
    }
}

void LineParser::parseKeys(const std::string& verb)
{
    ScriptStep& step = out->step;
    step.kind = verb == "press" ? StepKind::Press : StepKind::Release;
    // Only the bare word directly after release means every key; "press all" and "release 5 all"
    // fail as key indices.
    if (verb == "release" && tokens.size() >= 2 && tokens[1].text == "all" && !tokens[1].quoted) {
        step.kind = StepKind::ReleaseAll;
        noMoreAfter(1, "release all");
        return;
    }
    const std::string what =
        verb == "press" ? "a key index from 0 to 255" : "a key index from 0 to 255 or 'all'";
    if (tokens.size() < 2) {
        fail(what + " after '" + verb + "'", 1);
        return;
    }
    // The range is that of one byte, not of a model's grid, because the model is named on another
    // line. Keys are kept in the order written, repeats included.
    for (size_t i = 1; i < tokens.size(); ++i) {
        long long value = 0;
        if (!integerAt(i, 0, 255, false, "a key index from 0 to 255", &value))
            return;
        step.keys.push_back(static_cast<int>(value));
    }
}

// Reads the code, then an optional level, then an optional time-out. In "expect LogEvent timeout
// 500" the token at 2 is the bare word timeout, so no level is taken and 500 is read at 3; with a
// level both move up by one.
void LineParser::parseExpect()
{
    ScriptStep& step = out->step;
    step.kind = StepKind::Expect;
    // Set first, so that a line without a time-out keeps the default.
    step.milliseconds = ScriptParser::DefaultExpectTimeoutMs;
    // A bare timeout here means the code was forgotten; an event code of that name has to be
    // quoted.
    if (tokens.size() < 2 || (tokens[1].text == "timeout" && !tokens[1].quoted)) {
        fail("an event code after 'expect', such as StatusEvent", 1);
        return;
    }
    step.code = tokens[1].text;
    size_t next = 2;
    if (next < tokens.size() && !(tokens[next].text == "timeout" && !tokens[next].quoted)) {
        step.level = tokens[next].text;
        ++next;
    }
    if (next < tokens.size()) {
        // Can fail only after a level has been taken, since without one this token is already
        // known to be the bare timeout.
        if (tokens[next].text != "timeout" || tokens[next].quoted) {
            fail("'timeout MS' or the end of the line after the level", next);
            return;
        }
        long long value = 0;
        if (!integerAt(next + 1, 0, ScriptParser::MaxMilliseconds, false,
                       "milliseconds after 'timeout', from 0 to " +
                           std::to_string(ScriptParser::MaxMilliseconds),
                       &value))
            return;
        step.milliseconds = static_cast<int>(value);
        noMoreAfter(next + 1, "expect CODE LEVEL timeout MS");
    }
}

// Checks that the function name is known and gives each further token a type. Number and types of
// the arguments are not compared with what the function takes, so a script can also make calls
// that do not fit.
void LineParser::parseCall()
{
    ScriptStep& step = out->step;
    step.kind = StepKind::Call;
    if (tokens.size() < 2 || tokens[1].quoted ||
        std::find(nativeFunctionNames.begin(), nativeFunctionNames.end(), tokens[1].text) ==
            nativeFunctionNames.end()) {
        // The message lists the names from the same table the search uses, so the two cannot
        // differ.
        std::string list;
        for (const char* name : nativeFunctionNames)
            list += (list.empty() ? "" : ", ") + std::string(name);
        fail("a native function after 'call': " + list, 1);
        return;
    }
    step.function = tokens[1].text;
    for (size_t i = 2; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        CallArgument argument;
        long long value = 0;
        // Tested before the keywords and numbers, so that "true" or "7" in quotes reaches the call
        // as text. An empty pair of quotes gives an empty text.
        if (token.quoted) {
            argument.type = CallArgument::Type::Text;
            argument.text = token.text;
        } else if (token.text == "true" || token.text == "false") {
            argument.type = CallArgument::Type::Truth;
            argument.truth = token.text == "true";
        } else if (token.text == "wrong") {
            argument.type = CallArgument::Type::Wrong;
        } else if (parseInteger(token, 0, std::numeric_limits<uint32_t>::max(), false, &value)) {
            argument.type = CallArgument::Type::Number;
            // The range check has already limited the value to 32 bits, so the cast loses nothing.
            // A negative number fails that check and ends up as an error.
            argument.number = static_cast<uint32_t>(value);
        } else {
            fail("an argument: a number from 0 to 4294967295, true, false, wrong or \"text\"", i);
            return;
        }
        step.arguments.push_back(argument);
    }
}

} // namespace

// Gives one of three results: an error, a step, or neither for a line with only blanks or a
// comment. The caller has to look at both flags before it uses the step.
ParsedLine ScriptParser::parseLine(const std::string& line, int lineNumber)
{
    ParsedLine result;
    std::vector<Token> tokens;
    std::string source;
    // Comes before the step is known, so an unclosed quote at the start of a word is an error in a
    // say line too.
    if (!tokenize(line, &tokens, &source)) {
        result.ok = false;
        result.error = "line " + std::to_string(lineNumber) +
                       ": expected a closing '\"' for the text that starts on this line";
        return result;
    }
    // Also guards the parser, which reads the first token without a check.
    if (tokens.empty())
        return result;
    result.isStep = true;
    result.step.line = lineNumber;
    result.step.source = source;
    LineParser(tokens, lineNumber, &result).parse();
    if (result.ok && result.step.kind == StepKind::Say) {
        // Skips the three letters of "say" and the blanks after them. The rest is taken as
        // written, so say a   "b" prints the inner blanks and the quotes; a bare say gives an
        // empty text.
        const size_t start = source.find_first_not_of(" \t", 3);
        result.step.text = start == std::string::npos ? std::string() : source.substr(start);
    }
    return result;
}

namespace {

// "functions: getVersion, ..." wrapped below the step column of the help text.
std::string functionListHelp()
{
    // The same column at which the descriptions in the help text start, so both have to change
    // together.
    const std::string indent(26, ' ');
    constexpr std::size_t width = 90;
    std::string text;
    std::string line = indent + "functions:";
    for (std::size_t i = 0; i < nativeFunctionNames.size(); ++i) {
        const std::string word =
            std::string(nativeFunctionNames[i]) + (i + 1 < nativeFunctionNames.size() ? "," : "");
        // The 1 is the blank before the word; a line may be exactly 90 characters long.
        if (line.size() + 1 + word.size() > width) {
            text += line + '\n';
            line = indent + word;
        } else {
            line += ' ' + word;
        }
    }
    // The last line is still open when the loop ends; it holds at least the heading or a word.
    return text + line + '\n';
}

} // namespace

// Joins two fixed texts around the function list, which comes from the table of names and so
// follows it. The models, ranges and defaults in the fixed text are typed by hand and must be
// changed along with the parser's checks. Both the first text and the list end with a line end, so
// that what follows starts on a line of its own.
std::string ScriptParser::stepHelp()
{
    return R"(Steps, one a line; '#' starts a comment, blank lines are skipped:
  attach MODEL            plug in a virtual keypad: mv24, mv80 or mv12
                            attach mv80
  detach                  remove the keypad without telling anyone
                            detach
  unplug                  unplug the keypad: the extension is told it is gone
                            unplug
  plug                    plug the last keypad back in (lights and joystick start afresh)
                            plug
  press KEY...            press keys and keep them held (key index = 8 x column + row)
                            press 5 13
  release KEY... | all    release held keys
                            release 5
                            release all
  joystick X Y            move the MV-12 joystick, X and Y from -127 to 128
                            joystick 10 -3
  twist STEP [COUNT]      turn the MV-12 twist counter by STEP in COUNT reports (default 1);
                          the keypad reports a twist from a step of 2, then steps of 1
                            twist +2
                            twist -1 3
  wait MS                 wait a number of milliseconds
                            wait 200
  expect CODE [LEVEL] [timeout MS]
                          wait until a status event with this code (and level; '*' matches
                          any text) arrives after the one the last expect matched;
                          fails after MS milliseconds (default 1000)
                            expect StatusEvent Status=XK_CONNECTED_80 timeout 2000
                            expect LogEvent "*Closing Mervak device*"
  call FUNCTION [ARG...]  call a native function and print its result and, once the
                          extension's worker has carried it out, how many output reports
                          reached the keypad; arguments are numbers, true, false, "text",
                          or wrong (an object of no usable type)
                            call getVersion
                            call setKeyLEDState 1 0 5 1
                            call setLEDState 1 wrong
)" + functionListHelp() +
           R"(  picture                 draw the keypad: each key's backlight in bank 1 and bank 2
                          (. off, # on, * flashing), held keys (>), indicator LEDs 6 and 7,
                          backlight intensity, all as the keypad's output reports set them
                            picture
  context-init            initialize a new extension context (the runtime's context initializer)
                            context-init
  context-finalize        finalize the context (the runtime's context finalizer)
                            context-finalize
  finalize                finalize the extension (the runtime's extension finalizer)
                            finalize
  say TEXT                print a line of text
                            say Now the lights.
  quit                    end the script here
                            quit
)";
}
