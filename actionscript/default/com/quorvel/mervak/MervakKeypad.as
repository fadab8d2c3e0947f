package com.quorvel.mervak
{
import flash.events.EventDispatcher;

/**
 * MervakKeypad on a platform without the native extension:
 * MervakKeypad.isSupported answers false, getVersion() and nativeVersion
 * null, lastStatus null, connectedModel KeypadStatusEvent.MODEL_NONE, and
 * everything else does nothing. No event is ever sent. It has the interface and the rules of
 * the native implementation: one live instance at a time, and light values
 * out of range refused with a RangeError.
 */
public class MervakKeypad extends EventDispatcher
{
    /** The extension id, for the application descriptor's extensionID. */
    public static const EXTENSION_ID:String = "com.quorvel.MervakANE";

    /** This ActionScript library's version, such as "1.0.1b". */
    public static const VERSION:String = LibraryVersion.TEXT;

    /** @throws flash.errors.IllegalOperationError when another MervakKeypad is live. */
    public function MervakKeypad()
    {
        super();
        LiveKeypad.claim(this);
    }

    /** False: there is no native extension here. Asking creates nothing. */
    public static function get isSupported():Boolean
    {
        return false;
    }

    /** Null: no status is ever sent here. */
    public function get lastStatus():String
    {
        return null;
    }

    /** KeypadStatusEvent.MODEL_NONE: no keypad is ever connected here. */
    public function get connectedModel():String
    {
        return KeypadStatusEvent.MODEL_NONE;
    }

    /** Null: there is no native library here. */
    public function getVersion():String
    {
        return null;
    }

    /** Null: there is no native library here. */
    public function get nativeVersion():String
    {
        return null;
    }

    /** Does nothing. */
    public function startService():void
    {
    }

    /** Does nothing. */
    public function stopService():void
    {
    }

    /** Does nothing; refuses what the native implementation refuses. @throws RangeError for another LED or state. */
    public function setLEDState(led:uint, state:uint):void
    {
        LightArguments.checkLed("setLEDState", led);
        LightArguments.checkState("setLEDState", state);
    }

    /** Does nothing; refuses what the native implementation refuses. @throws RangeError for a key above 79 or another state. */
    public function setKeyLEDState(bank1:Boolean, bank2:Boolean, keyIndex:uint, state:uint):void
    {
        LightArguments.checkKeyIndex("setKeyLEDState", keyIndex);
        LightArguments.checkState("setKeyLEDState", state);
    }

    /** Does nothing; refuses what the native implementation refuses. @throws RangeError for another state. */
    public function setAllKeyLEDState(bank1:Boolean, bank2:Boolean, state:uint):void
    {
        LightArguments.checkState("setAllKeyLEDState", state);
    }

    /** Does nothing; refuses what the native implementation refuses. @throws RangeError for an intensity above 255. */
    public function setBacklightIntensity(bank1Intensity:uint, bank2Intensity:uint):void
    {
        LightArguments.checkIntensity("setBacklightIntensity", "bank1Intensity", bank1Intensity);
        LightArguments.checkIntensity("setBacklightIntensity", "bank2Intensity", bank2Intensity);
    }

    /** Does nothing. */
    public function turnOffRowsOfBacklights(bank1:Boolean, bank2:Boolean):void
    {
    }

    /** Ends this object's turn: another MervakKeypad may be created. */
    public function dispose():void
    {
        LiveKeypad.release(this);
    }
}
}
