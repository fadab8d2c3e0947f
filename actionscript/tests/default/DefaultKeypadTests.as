package
{
import com.quorvel.mervak.KeypadLight;
import com.quorvel.mervak.KeypadStatusEvent;
import com.quorvel.mervak.MervakKeypad;

import flash.external.ExtensionContext;

/**
 * MervakKeypad's default implementation, for platforms without the native
 * library: unsupported, no extension context, nothing thrown; the rules of
 * the native implementation (one live keypad, light values in range) hold.
 *   node DefaultKeypadTests.js VERSION_FILE
 */
public class DefaultKeypadTests
{
    private var passed:int = 0;
    private var failed:int = 0;

    public function DefaultKeypadTests()
    {
        var fs:Object = require("fs");
        var version:String = String(fs.readFileSync(process.argv[2], "utf8")).split("\n")[0];
        var outcome:Array;
        var keypad:MervakKeypad;
        try {
            var supported:Boolean = MervakKeypad.isSupported;
            keypad = new MervakKeypad();
            keypad.startService();
            keypad.setLEDState(KeypadLight.INDICATOR_LED_6, KeypadLight.ON);
            keypad.setKeyLEDState(true, true, 5, KeypadLight.FLASHING);
            keypad.setAllKeyLEDState(true, false, KeypadLight.ON);
            keypad.setBacklightIntensity(200, 60);
            keypad.turnOffRowsOfBacklights(true, true);
            keypad.stopService();
            outcome = [supported, MervakKeypad.isSupported, keypad.getVersion(), keypad.nativeVersion,
                       keypad.lastStatus, keypad.connectedModel, MervakKeypad.VERSION,
                       ExtensionContext.created.length, ExtensionContext.directoryLookups.length];
        } catch (error:Error) {
            outcome = ["thrown " + error.message];
        }
        check("default: unsupported, no context, every function does nothing", outcome,
              [false, false, null, null, null, KeypadStatusEvent.MODEL_NONE, version, 0, 0]);

        var table:Array = KeypadRules.lightRefusals(keypad, null);
        check("default: refuses what the native implementation refuses", table[0], table[1]);
        keypad.dispose();
        var orders:Array = KeypadRules.oneLiveKeypadInEveryOrder();
        check("default: one live keypad in every order of dispose()", orders[0], orders[1]);
        console.log(passed + " passed, " + failed + " failed");
        process.exit(failed == 0 ? 0 : 1);
    }

    private function check(name:String, actual:Array, expected:Array):void
    {
        var same:Boolean = actual.length == expected.length;
        for (var i:int = 0; same && i < actual.length; i++)
            same = actual[i] === expected[i];
        if (same) {
            passed++;
            console.log("ok - " + name);
        } else {
            failed++;
            console.log("not ok - " + name + "\n    expected: " + expected.join(" / ") + "\n    actual:   "
                + actual.join(" / "));
        }
    }
}
}
