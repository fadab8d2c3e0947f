package com.quorvel.mervak
{
import flash.events.Event;
import flash.events.EventDispatcher;
import flash.events.StatusEvent;
import flash.external.ExtensionContext;

/** A key went down (KeypadKeyEvent). */
[Event(name="keypadKeyDown", type="com.quorvel.mervak.KeypadKeyEvent")]
/** A key went up, or was still held when the connection status changed (KeypadKeyEvent). */
[Event(name="keypadKeyUp", type="com.quorvel.mervak.KeypadKeyEvent")]
/** The MV-12's joystick moved (KeypadJoystickEvent). */
[Event(name="keypadJoystick", type="com.quorvel.mervak.KeypadJoystickEvent")]
/** The connection status changed (KeypadStatusEvent). */
[Event(name="keypadStatus", type="com.quorvel.mervak.KeypadStatusEvent")]
/** A line of the extension's log (KeypadLogEvent). */
[Event(name="keypadLog", type="com.quorvel.mervak.KeypadLogEvent")]
/** The extension sent an event this library cannot read (KeypadErrorEvent). */
[Event(name="keypadUnreadableEvent", type="com.quorvel.mervak.KeypadErrorEvent")]

/**
 * The Mervak keypads (MV-24, MV-80, MV-12) for an AIR application.
 *
 * Create one, listen for its events, call startService(): the extension then
 * finds and opens a keypad, and looks again every 5 s while none is there.
 * Light functions reach the keypad only while one is connected. dispose()
 * ends the extension context.
 */
public class MervakKeypad extends EventDispatcher
{
    /** The extension id, for the application descriptor's extensionID. */
    public static const EXTENSION_ID:String = "com.quorvel.MervakANE";

    private var context:ExtensionContext;
    private var heldKeys:Array = [];

    public function MervakKeypad()
    {
        super();
        try {
            context = ExtensionContext.createExtensionContext(EXTENSION_ID, null);
        } catch (error:Error) {
            context = null;
        }
        if (context != null)
            context.addEventListener(StatusEvent.STATUS, onStatus);
    }

    /** True when the native extension runs on this platform and this object is not disposed. */
    public function isSupported():Boolean
    {
        return context != null && context.call("isSupported") === true;
    }

    /** The extension's version, such as "1.0.1b"; null where it is not supported. */
    public function getVersion():String
    {
        if (context == null)
            return null;
        var version:* = context.call("getVersion");
        return version is String ? String(version) : null;
    }

    /** Starts the keypad service: a KeypadStatusEvent follows once a keypad is found or not. */
    public function startService():void
    {
        if (context != null)
            context.call("startService");
    }

    /** Stops the keypad service: the lights are reset and the keypad closed. */
    public function stopService():void
    {
        if (context != null)
            context.call("stopService");
    }

    /** Sets indicator LED KeypadLight.INDICATOR_LED_6 or INDICATOR_LED_7 to OFF, ON or FLASHING. */
    public function setLEDState(led:uint, state:uint):void
    {
        if (context != null)
            context.call("setLEDState", led, state);
    }

    /** Sets one key's backlight in bank 1, bank 2 or both to OFF, ON or FLASHING. */
    public function setKeyLEDState(bank1:Boolean, bank2:Boolean, keyIndex:uint, state:uint):void
    {
        if (context != null)
            context.call("setKeyLEDState", flag(bank1), flag(bank2), keyIndex, state);
    }

    /** Sets every key's backlight in bank 1, bank 2 or both; OFF switches both banks off. */
    public function setAllKeyLEDState(bank1:Boolean, bank2:Boolean, state:uint):void
    {
        if (context != null)
            context.call("setAllKeyLEDState", flag(bank1), flag(bank2), state);
    }

    /** Sets the backlight intensity of each bank (0 to 255). */
    public function setBacklightIntensity(bank1Intensity:uint, bank2Intensity:uint):void
    {
        if (context != null)
            context.call("setBacklightIntensity", bank1Intensity, bank2Intensity);
    }

    /** Switches all backlights of bank 1, bank 2 or both off. */
    public function turnOffRowsOfBacklights(bank1:Boolean, bank2:Boolean):void
    {
        if (context != null)
            context.call("turnOffRowsOfBacklights", bank1, bank2);
    }

    /** Ends the extension context; afterwards every function does nothing and isSupported() is false. */
    public function dispose():void
    {
        if (context == null)
            return;
        var ended:ExtensionContext = context;
        context = null;
        ended.removeEventListener(StatusEvent.STATUS, onStatus);
        ended.dispose();
    }

    // The extension reads bank selections as unsigned integers.
    private static function flag(value:Boolean):uint
    {
        return value ? 1 : 0;
    }

    private function onStatus(event:StatusEvent):void
    {
        var typed:Event = KeypadEventParser.parse(event.code, event.level);
        var key:KeypadKeyEvent = typed as KeypadKeyEvent;
        if (key != null)
            noteKey(key);
        else if (typed is KeypadStatusEvent)
            releaseHeldKeys();
        dispatchEvent(typed);
    }

    private function noteKey(key:KeypadKeyEvent):void
    {
        var at:int = heldKeys.indexOf(key.keyIndex);
        if (key.type == KeypadKeyEvent.KEY_DOWN) {
            if (at < 0)
                heldKeys.push(key.keyIndex);
        } else if (at >= 0) {
            heldKeys.splice(at, 1);
        }
    }

    // No key stays down across a change of connection: each one still held is
    // released, in the order it was pressed, before the status is announced.
    // A keypad that is gone sends no key up, and one connected anew starts
    // with every key up (a key still held comes down again with its next
    // report).
    private function releaseHeldKeys():void
    {
        var released:Array = heldKeys;
        heldKeys = [];
        for (var i:int = 0; i < released.length; i++)
            dispatchEvent(new KeypadKeyEvent(KeypadKeyEvent.KEY_UP, released[i], true));
    }
}
}
