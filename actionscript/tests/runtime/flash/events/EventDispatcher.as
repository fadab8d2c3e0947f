package flash.events
{
/**
 * Listeners by event type, called in the order they were added; enough of
 * the AIR runtime's EventDispatcher for objects that are not on a display list.
 */
public class EventDispatcher
{
    private var listeners:Object = {};

    public function EventDispatcher(target:Object = null)
    {
    }

    public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                     priority:int = 0, useWeakReference:Boolean = false):void
    {
        var list:Array = listeners[type] || (listeners[type] = []);
        if (list.indexOf(listener) < 0)
            list.push(listener);
    }

    public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void
    {
        var list:Array = listeners[type];
        if (list != null && list.indexOf(listener) >= 0)
            list.splice(list.indexOf(listener), 1);
    }

    public function hasEventListener(type:String):Boolean
    {
        var list:Array = listeners[type];
        return list != null && list.length > 0;
    }

    public function willTrigger(type:String):Boolean
    {
        return hasEventListener(type);
    }

    public function dispatchEvent(event:Event):Boolean
    {
        var list:Array = listeners[event.type];
        if (list == null)
            return true;
        var calling:Array = list.slice();
        for (var i:int = 0; i < calling.length; i++)
            calling[i](event);
        return true;
    }
}
}
