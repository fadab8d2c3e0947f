package
{
import com.quorvel.mervak.KeypadLight;
import com.quorvel.mervak.MervakKeypad;

import flash.external.ExtensionContext;

/**
 * MervakKeypad's default implementation, for platforms without the native
 * library: unsupported, no extension context, nothing thrown.
 *   node DefaultKeypadTests.js
 */
public class DefaultKeypadTests
{
    public function DefaultKeypadTests()
    {
        var outcome:Array;
        try {
            var keypad:MervakKeypad = new MervakKeypad();
            keypad.startService();
            keypad.setLEDState(KeypadLight.INDICATOR_LED_6, KeypadLight.ON);
            keypad.setKeyLEDState(true, true, 5, KeypadLight.FLASHING);
            keypad.setAllKeyLEDState(true, false, KeypadLight.ON);
            keypad.setBacklightIntensity(200, 60);
            keypad.turnOffRowsOfBacklights(true, true);
            keypad.stopService();
            var supported:Boolean = keypad.isSupported();
            var version:String = keypad.getVersion();
            keypad.dispose();
            outcome = [supported, version, ExtensionContext.created.length];
        } catch (error:Error) {
            outcome = ["thrown " + error.message];
        }
        var expected:Array = [false, null, 0];
        var same:Boolean = outcome.length == expected.length;
        for (var i:int = 0; same && i < outcome.length; i++)
            same = outcome[i] === expected[i];
        console.log((same ? "ok" : "not ok") + " - default: unsupported, no context, every function does nothing"
            + (same ? "" : "\n    actual: " + outcome.join(" / ")));
        console.log((same ? "1 passed, 0 failed" : "0 passed, 1 failed"));
        process.exit(same ? 0 : 1);
    }
}
}
