package flash.events
{
/**
 * The part of the AIR runtime's Event that MervakKeypad and its events use,
 * for the tests that run the library on Node.
 */
public class Event
{
    private var _type:String;
    private var _bubbles:Boolean;
    private var _cancelable:Boolean;

    public function Event(type:String, bubbles:Boolean = false, cancelable:Boolean = false)
    {
        _type = type;
        _bubbles = bubbles;
        _cancelable = cancelable;
    }

    public function get type():String
    {
        return _type;
    }

    public function get bubbles():Boolean
    {
        return _bubbles;
    }

    public function get cancelable():Boolean
    {
        return _cancelable;
    }

    public function clone():Event
    {
        return new Event(_type, _bubbles, _cancelable);
    }

    public function toString():String
    {
        return "[Event type=\"" + _type + "\"]";
    }
}
}
