package flash.events
{
/** The AIR runtime's StatusEvent, as an extension context dispatches it. */
public class StatusEvent extends Event
{
    public static const STATUS:String = "status";

    private var _code:String;
    private var _level:String;

    public function StatusEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                code:String = "", level:String = "")
    {
        super(type, bubbles, cancelable);
        _code = code;
        _level = level;
    }

    public function get code():String
    {
        return _code;
    }

    public function get level():String
    {
        return _level;
    }

    override public function clone():Event
    {
        return new StatusEvent(type, bubbles, cancelable, _code, _level);
    }
}
}
