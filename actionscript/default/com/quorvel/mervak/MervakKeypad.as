package com.quorvel.mervak
{
import flash.events.EventDispatcher;

/**
 * MervakKeypad on a platform without the native extension: isSupported()
 * answers false, getVersion() null, and everything else does nothing. No
 * event is ever sent.
 */
public class MervakKeypad extends EventDispatcher
{
    public static const EXTENSION_ID:String = "com.quorvel.MervakANE";

    public function MervakKeypad()
    {
        super();
    }

    public function isSupported():Boolean
    {
        return false;
    }

    public function getVersion():String
    {
        return null;
    }

    public function startService():void
    {
    }

    public function stopService():void
    {
    }

    public function setLEDState(led:uint, state:uint):void
    {
    }

    public function setKeyLEDState(bank1:Boolean, bank2:Boolean, keyIndex:uint, state:uint):void
    {
    }

    public function setAllKeyLEDState(bank1:Boolean, bank2:Boolean, state:uint):void
    {
    }

    public function setBacklightIntensity(bank1Intensity:uint, bank2Intensity:uint):void
    {
    }

    public function turnOffRowsOfBacklights(bank1:Boolean, bank2:Boolean):void
    {
    }

    public function dispose():void
    {
    }
}
}
