package
{
import com.quorvel.mervak.KeypadKeyEvent;
import com.quorvel.mervak.KeypadLight;
import com.quorvel.mervak.KeypadStatusEvent;
import com.quorvel.mervak.MervakKeypad;

import flash.desktop.NativeApplication;
import flash.display.Sprite;
import flash.events.Event;
import flash.text.TextField;

/**
 * Connects to a Mervak keypad, lights a key's backlight while it is held and
 * shows the connection status, and why there is no keypad.
 */
public class KeypadLights extends Sprite
{
    // The keypad lives in a member, as long as the application: an extension
    // context that nothing references can be collected, and that ends the
    // keypad service. One MervakKeypad at a time: a second one is refused.
    // MervakKeypad.isSupported creates nothing: ask it first.
    private var keypad:MervakKeypad;
    private var statusText:TextField = new TextField();

    public function KeypadLights()
    {
        statusText.width = 600;
        addChild(statusText);
        if (!MervakKeypad.isSupported) {
            statusText.text = "Mervak keypads are not supported on this platform";
            return;
        }
        keypad = new MervakKeypad();
        statusText.text = "MervakANE " + keypad.nativeVersion + ": looking for a keypad...";
        keypad.addEventListener(KeypadStatusEvent.STATUS, onStatus);
        keypad.addEventListener(KeypadKeyEvent.KEY_DOWN, onKey);
        keypad.addEventListener(KeypadKeyEvent.KEY_UP, onKey);
        NativeApplication.nativeApplication.addEventListener(Event.EXITING, onExiting);
        keypad.startService();
    }

    // XK_ERROR comes with a reason when the extension logged an error (no HID
    // library, a keypad that failed to open); without one, no keypad is
    // plugged in. The extension looks again every 5 s.
    private function onStatus(event:KeypadStatusEvent):void
    {
        if (event.connected)
            statusText.text = event.model + " connected";
        else if (event.reason != "")
            statusText.text = "No keypad (" + event.status + "): " + event.reason;
        else
            statusText.text = "No keypad (" + event.status + "), looking again...";
        if (event.connected)
            keypad.setLEDState(KeypadLight.INDICATOR_LED_6, KeypadLight.ON);
    }

    // Bank 1's backlight of the key is on while the key is down.
    private function onKey(event:KeypadKeyEvent):void
    {
        var state:uint = event.type == KeypadKeyEvent.KEY_DOWN ? KeypadLight.ON : KeypadLight.OFF;
        keypad.setKeyLEDState(true, false, event.keyIndex, state);
    }

    // The keypad's lights are reset and the extension context ended as the
    // application quits.
    private function onExiting(event:Event):void
    {
        keypad.stopService();
        keypad.dispose();
    }
}
}
