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
/** The MV-12's joystick moved or was twisted (KeypadJoystickEvent). */
[Event(name="keypadJoystick", type="com.quorvel.mervak.KeypadJoystickEvent")]
/** The connection status changed (KeypadStatusEvent). */
[Event(name="keypadStatus", type="com.quorvel.mervak.KeypadStatusEvent")]
/** A line of the extension's log, or one of this library's own (KeypadLogEvent). */
[Event(name="keypadLog", type="com.quorvel.mervak.KeypadLogEvent")]
/** The extension sent an event this library cannot read (KeypadErrorEvent). */
[Event(name="keypadUnreadableEvent", type="com.quorvel.mervak.KeypadErrorEvent")]

/**
 * The Mervak keypads (MV-24, MV-80, MV-12) for an AIR application.
 *
 * Ask MervakKeypad.isSupported (it creates nothing), create one, keep it in a
 * member of a long-lived object (an extension context that nothing references
 * can be collected, which ends the keypad service), listen for its events,
 * call startService(): the extension then finds and opens a keypad, and looks
 * again every 5 s while none is there. lastStatus and connectedModel tell a
 * screen built later what the events told so far. Light functions reach the
 * keypad only while one is connected; values they cannot carry are refused
 * with a RangeError before anything is sent. stopService() and dispose()
 * release every key still held; dispose() ends the extension context.
 *
 * Only one MervakKeypad may be live (created and not disposed) at a time: the
 * extension serves the extension context created last, so the constructor
 * refuses a second one with an IllegalOperationError.
 *
 * Events: KeypadKeyEvent.KEY_DOWN and KEY_UP, KeypadJoystickEvent.JOYSTICK,
 * KeypadStatusEvent.STATUS, KeypadLogEvent.LOG and
 * KeypadErrorEvent.UNREADABLE_EVENT. They are dispatched as the extension
 * sends them; a listener that throws does not keep the others from their
 * events: each event is dispatched, then the first error is thrown on.
 */
public class MervakKeypad extends EventDispatcher
{
    /** The extension id, for the application descriptor's extensionID. */
    public static const EXTENSION_ID:String = "com.quorvel.MervakANE";

    /**
     * This ActionScript library's version, such as "1.0.1b": the text the
     * native library of the same package answers as nativeVersion.
     */
    public static const VERSION:String = LibraryVersion.TEXT;

    private static var versionMismatchReported:Boolean = false;
    // The extension is one per process, and it logs some errors once only
    // (a HID library that cannot be loaded): a keypad created after another
    // one was disposed still knows them.
    private static var lastErrorText:String = "";
    // An extension context this run could not create: the native library
    // does not load here after all.
    private static var contextRefused:Boolean = false;

    private var context:ExtensionContext;
    private var heldKeys:Array = [];
    private var _lastStatus:String = null;
    // From stopService() to the next startService(): the stopped service's
    // keys are released, and what it still sends is not passed on.
    private var stopped:Boolean = false;

    /**
     * Creates the extension context, which starts the extension's worker and
     * empties its log file. Where the native extension does not run (not in
     * the application descriptor, another platform), the object is created
     * all the same: its functions do nothing, nativeVersion is null, and
     * MervakKeypad.isSupported answers false from then on.
     *
     * @throws flash.errors.IllegalOperationError when another MervakKeypad is live.
     */
    public function MervakKeypad()
    {
        super();
        LiveKeypad.claim(this);
        try {
            context = ExtensionContext.createExtensionContext(EXTENSION_ID, null);
        } catch (error:Error) {
            context = null;
        }
        if (context == null) {
            contextRefused = true;
            return;
        }
        context.addEventListener(StatusEvent.STATUS, onStatus);
    }

    /**
     * Whether the native extension runs here: the application descriptor names
     * it and the package has a native library for this platform (the default
     * implementation, taken elsewhere, answers false). Asking creates nothing:
     * no extension context, no worker, no MervakKeypad's turn. False also once
     * an extension context could not be created in this run.
     */
    public static function get isSupported():Boolean
    {
        if (contextRefused)
            return false;
        try {
            return ExtensionContext.getExtensionDirectory(EXTENSION_ID) != null;
        } catch (error:Error) {
        }
        return false;
    }

    /**
     * The status of the last KeypadStatusEvent (one of its XK_ constants), or
     * null: before the first one, and after stopService() and dispose().
     */
    public function get lastStatus():String
    {
        return _lastStatus;
    }

    /**
     * The model connected now as the last KeypadStatusEvent said (its
     * MODEL_MV24, MODEL_MV80 or MODEL_MV12), or KeypadStatusEvent.MODEL_NONE:
     * no keypad, before the first status, and after stopService() and dispose().
     */
    public function get connectedModel():String
    {
        return _lastStatus == null ? KeypadStatusEvent.MODEL_NONE : KeypadStatusEvent.modelOf(_lastStatus);
    }

    /** The native library's version, such as "1.0.1b"; null where it is not supported. Same as nativeVersion. */
    public function getVersion():String
    {
        return nativeVersion;
    }

    /**
     * The native library's version, such as "1.0.1b"; null where it is not
     * supported or after dispose(). It should equal VERSION: startService()
     * reports a difference once per run as a KeypadLogEvent (and a trace).
     */
    public function get nativeVersion():String
    {
        if (context == null)
            return null;
        var version:* = context.call("getVersion");
        return version is String ? String(version) : null;
    }

    /**
     * Starts the keypad service: a KeypadStatusEvent follows once a keypad is
     * found or not, and while none is there the extension looks again every 5 s.
     */
    public function startService():void
    {
        if (context == null)
            return;
        stopped = false;
        context.call("startService");
        reportVersionMismatch();
    }

    /**
     * Stops the keypad service: the lights are reset and the keypad closed.
     * Each key still held is released first (a KeypadKeyEvent.KEY_UP with
     * releasedOnConnectionChange true), lastStatus becomes null, and until the
     * next startService() no key, joystick or status event of the stopped
     * service follows (its log lines do).
     */
    public function stopService():void
    {
        if (context == null)
            return;
        context.call("stopService");
        stopped = true;
        _lastStatus = null;
        dispatchAll(releaseHeldKeys());
    }

    /**
     * Sets an indicator LED.
     *
     * @param led KeypadLight.INDICATOR_LED_6 or KeypadLight.INDICATOR_LED_7.
     * @param state KeypadLight.OFF, ON or FLASHING.
     * @throws RangeError for another LED or state; nothing is sent then.
     */
    public function setLEDState(led:uint, state:uint):void
    {
        LightArguments.checkLed("setLEDState", led);
        LightArguments.checkState("setLEDState", state);
        if (context != null)
            context.call("setLEDState", led, state);
    }

    /**
     * Sets one key's backlight in bank 1, bank 2 or both.
     *
     * @param bank1 Set the key's light in bank 1.
     * @param bank2 Set the key's light in bank 2.
     * @param keyIndex The key, 8 x column + row: 0 to 79 (see KeypadKeyEvent for each model's keys).
     * @param state KeypadLight.OFF, ON or FLASHING.
     * @throws RangeError for a key index above 79 or another state; nothing is sent then.
     */
    public function setKeyLEDState(bank1:Boolean, bank2:Boolean, keyIndex:uint, state:uint):void
    {
        LightArguments.checkKeyIndex("setKeyLEDState", keyIndex);
        LightArguments.checkState("setKeyLEDState", state);
        if (context != null)
            context.call("setKeyLEDState", flag(bank1), flag(bank2), keyIndex, state);
    }

    /**
     * Sets every key's backlight in bank 1, bank 2 or both; OFF switches both
     * banks off, whatever bank1 and bank2 say.
     *
     * @param bank1 Set the lights of bank 1.
     * @param bank2 Set the lights of bank 2.
     * @param state KeypadLight.OFF, ON or FLASHING.
     * @throws RangeError for another state; nothing is sent then.
     */
    public function setAllKeyLEDState(bank1:Boolean, bank2:Boolean, state:uint):void
    {
        LightArguments.checkState("setAllKeyLEDState", state);
        if (context != null)
            context.call("setAllKeyLEDState", flag(bank1), flag(bank2), state);
    }

    /**
     * Sets the backlight intensity of each bank.
     *
     * @param bank1Intensity Bank 1's intensity, 0 to 255.
     * @param bank2Intensity Bank 2's intensity, 0 to 255.
     * @throws RangeError for an intensity above 255; nothing is sent then.
     */
    public function setBacklightIntensity(bank1Intensity:uint, bank2Intensity:uint):void
    {
        LightArguments.checkIntensity("setBacklightIntensity", "bank1Intensity", bank1Intensity);
        LightArguments.checkIntensity("setBacklightIntensity", "bank2Intensity", bank2Intensity);
        if (context != null)
            context.call("setBacklightIntensity", bank1Intensity, bank2Intensity);
    }

    /**
     * Switches all backlights of bank 1, bank 2 or both off.
     *
     * @param bank1 Switch bank 1 off.
     * @param bank2 Switch bank 2 off.
     */
    public function turnOffRowsOfBacklights(bank1:Boolean, bank2:Boolean):void
    {
        if (context != null)
            context.call("turnOffRowsOfBacklights", bank1, bank2);
    }

    /**
     * Ends the extension context; afterwards every function does nothing,
     * nativeVersion is null, and another MervakKeypad may be created. Each key
     * still held is released (a KeypadKeyEvent.KEY_UP with
     * releasedOnConnectionChange true) and lastStatus becomes null.
     */
    public function dispose():void
    {
        LiveKeypad.release(this);
        if (context == null)
            return;
        var ended:ExtensionContext = context;
        context = null;
        ended.removeEventListener(StatusEvent.STATUS, onStatus);
        ended.dispose();
        _lastStatus = null;
        dispatchAll(releaseHeldKeys());
    }

    // The extension reads bank selections as unsigned integers.
    private static function flag(value:Boolean):uint
    {
        return value ? 1 : 0;
    }

    // A package may carry this library with a native library of another
    // version: said once per run, when a service starts.
    private function reportVersionMismatch():void
    {
        if (versionMismatchReported)
            return;
        var native:String = nativeVersion;
        if (native == null || native == VERSION)
            return;
        versionMismatchReported = true;
        var line:String = "WARN  " + timestamp(new Date()) + " MervakKeypad: the ActionScript library is "
            + VERSION + ", the native library " + native + "; use both from the same MervakANE.ane";
        trace(line);
        dispatchEvent(new KeypadLogEvent(KeypadLogEvent.LOG, line));
    }

    // The extension's log time: 2026-12-24T12:00:00.000, local time.
    private static function timestamp(now:Date):String
    {
        return now.fullYear + "-" + digits(now.month + 1, 2) + "-" + digits(now.date, 2) + "T"
            + digits(now.hours, 2) + ":" + digits(now.minutes, 2) + ":" + digits(now.seconds, 2) + "."
            + digits(now.milliseconds, 3);
    }

    private static function digits(value:int, count:int):String
    {
        var text:String = String(value);
        while (text.length < count)
            text = "0" + text;
        return text;
    }

    private function onStatus(event:StatusEvent):void
    {
        var typed:Event = KeypadEventParser.parse(event.code, event.level);
        if (typed is KeypadLogEvent) {
            var errorText:String = KeypadEventParser.errorTextOf(KeypadLogEvent(typed).message);
            if (errorText != null)
                lastErrorText = errorText;
        } else if (stopped && !(typed is KeypadErrorEvent)) {
            return;
        } else if (typed is KeypadKeyEvent) {
            noteKey(KeypadKeyEvent(typed));
        } else if (typed is KeypadStatusEvent) {
            dispatchAll(releaseHeldKeys().concat([withReason(KeypadStatusEvent(typed))]));
            return;
        }
        dispatchEvent(typed);
    }

    // XK_ERROR carries the last error line since the last other status; every
    // other status starts afresh.
    private function withReason(status:KeypadStatusEvent):KeypadStatusEvent
    {
        var reason:String = "";
        if (status.status == KeypadStatusEvent.XK_ERROR)
            reason = lastErrorText;
        else
            lastErrorText = "";
        return new KeypadStatusEvent(status.type, status.status, status.model, reason);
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
    private function releaseHeldKeys():Array
    {
        var released:Array = [];
        for (var i:int = 0; i < heldKeys.length; i++)
            released.push(new KeypadKeyEvent(KeypadKeyEvent.KEY_UP, heldKeys[i], true));
        heldKeys = [];
        return released;
    }

    // Every event is dispatched though a listener throws; the first error
    // is thrown on afterwards, as from a single dispatch. A status is
    // lastStatus from its own dispatch on, unless a listener of the releases
    // before it stopped the service or disposed the keypad.
    private function dispatchAll(events:Array):void
    {
        var failed:Boolean = false;
        var firstError:* = null;
        for (var i:int = 0; i < events.length; i++) {
            if (events[i] is KeypadStatusEvent && context != null && !stopped)
                _lastStatus = KeypadStatusEvent(events[i]).status;
            try {
                dispatchEvent(events[i]);
            } catch (error:*) {
                if (!failed)
                    firstError = error;
                failed = true;
            }
        }
        if (failed)
            throw firstError;
    }
}
}
