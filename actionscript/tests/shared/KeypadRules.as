package
{
import com.quorvel.mervak.MervakKeypad;

import flash.errors.IllegalOperationError;

/**
 * The rules both implementations of MervakKeypad keep, run by the tests of
 * each (tests/behaviour/ for the native one, tests/default/ for the default
 * one) against the MervakKeypad they are compiled with.
 */
public class KeypadRules
{
    // The light functions' refusals: [function, arguments, the refusal or
    // null for a value that passes]. Each check of every function is here,
    // with the ends of each range.
    private static const LIGHT_CASES:Array = [
        ["setLEDState", [2, 1], "led is 2"], ["setLEDState", [7, 1], "led is 7"],
        ["setLEDState", [0, 3], "state is 3"], ["setLEDState", [1, 2], null], ["setLEDState", [0, 0], null],
        ["setKeyLEDState", [true, false, 80, 1], "keyIndex is 80"],
        ["setKeyLEDState", [true, true, 300, 1], "keyIndex is 300"],
        ["setKeyLEDState", [true, false, 5, 3], "state is 3"], ["setKeyLEDState", [false, true, 79, 2], null],
        ["setKeyLEDState", [true, false, 0, 0], null],
        ["setAllKeyLEDState", [true, true, 4294967295], "state is 4294967295"],
        ["setAllKeyLEDState", [true, false, 3], "state is 3"], ["setAllKeyLEDState", [true, false, 2], null],
        ["setBacklightIntensity", [256, 0], "bank1Intensity is 256"],
        ["setBacklightIntensity", [0, 1000], "bank2Intensity is 1000"],
        ["setBacklightIntensity", [255, 255], null], ["setBacklightIntensity", [0, 0], null],
        ["turnOffRowsOfBacklights", [true, true], null]];

    /**
     * Runs the light table on keypad; callCount, when given, answers how many
     * calls reached the extension so far (a refused value sends nothing, one
     * that passes is one call). Returns [outcomes, expected].
     */
    public static function lightRefusals(keypad:MervakKeypad, callCount:Function):Array
    {
        var outcomes:Array = [];
        var expected:Array = [];
        for (var i:int = 0; i < LIGHT_CASES.length; i++) {
            var name:String = LIGHT_CASES[i][0];
            var args:Array = LIGHT_CASES[i][1];
            var refusal:String = LIGHT_CASES[i][2];
            var callsBefore:int = callCount == null ? 0 : callCount();
            var outcome:String;
            try {
                keypad[name].apply(keypad, args);
                outcome = "accepted";
            } catch (error:RangeError) {
                outcome = error.message;
            } catch (error:Error) {
                outcome = "not a RangeError: " + error;
            }
            var calls:String = callCount == null ? "" : ", calls " + (callCount() - callsBefore);
            outcomes.push(name + "(" + args.join(",") + "): " + outcome + calls);
            expected.push(name + "(" + args.join(",") + "): "
                + (refusal == null ? "accepted" + (callCount == null ? "" : ", calls 1")
                   : "MervakKeypad." + name + ": " + refusal + "; it must be " + allowedFor(refusal)
                     + (callCount == null ? "" : ", calls 0")));
        }
        return [outcomes, expected];
    }

    private static function allowedFor(refusal:String):String
    {
        if (refusal.indexOf("led ") == 0)
            return "KeypadLight.INDICATOR_LED_6 (0) or KeypadLight.INDICATOR_LED_7 (1)";
        if (refusal.indexOf("state ") == 0)
            return "KeypadLight.OFF (0), ON (1) or FLASHING (2)";
        return refusal.indexOf("keyIndex ") == 0 ? "0 to 79" : "0 to 255";
    }

    /**
     * The one-instance rule in every order of dispose(): a second live keypad
     * is refused; disposing one frees the turn; disposing an old keypad again
     * after a new one was created leaves the new one's turn alone. Returns
     * [outcomes, expected].
     */
    public static function oneLiveKeypadInEveryOrder():Array
    {
        var outcomes:Array = [];
        var first:MervakKeypad = new MervakKeypad();
        outcomes.push("second while the first is live: " + creation());
        first.dispose();
        var second:MervakKeypad = new MervakKeypad();
        outcomes.push("second after the first's dispose(): created");
        first.dispose();
        outcomes.push("third after the first's second dispose(): " + creation());
        first.dispose();
        outcomes.push("third while the second is live: " + creation());
        second.dispose();
        outcomes.push("third after the second's dispose(): " + creation());
        return [outcomes, [
            "second while the first is live: refused",
            "second after the first's dispose(): created",
            "third after the first's second dispose(): refused",
            "third while the second is live: refused",
            "third after the second's dispose(): created"]];
    }

    // "created" or "refused" (an IllegalOperationError that names the rule);
    // a keypad created is disposed at once.
    private static function creation():String
    {
        try {
            new MervakKeypad().dispose();
            return "created";
        } catch (error:IllegalOperationError) {
            return error.message.indexOf("MervakKeypad: only one MervakKeypad may be live at a time") == 0
                ? "refused" : "refused without the rule: " + error.message;
        } catch (error:Error) {
            return "not an IllegalOperationError: " + error;
        }
        return "unreachable";
    }
}
}
