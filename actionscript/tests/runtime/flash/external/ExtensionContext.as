package flash.external
{
import flash.events.EventDispatcher;
import flash.events.StatusEvent;

/**
 * An extension context for the tests: it records the calls it receives,
 * answers them from a table, and sends status events as the native side would.
 */
public class ExtensionContext extends EventDispatcher
{
    /** Every context created, oldest first. */
    public static var created:Array = [];
    /** What call() answers, by function name; other names answer null. */
    public static var answers:Object = {};
    /** When set, createExtensionContext throws this. */
    public static var creationError:Error = null;
    /**
     * What getExtensionDirectory answers for the extension the runtime knows,
     * a stand-in for its folder; null: it throws an IOError, as the runtime
     * does for an extension the application descriptor does not name.
     */
    public static var extensionDirectory:Object = {path: "META-INF/AIR/extensions/com.quorvel.MervakANE"};
    /** The extension ids getExtensionDirectory was asked for. */
    public static var directoryLookups:Array = [];

    public var extensionID:String;
    public var contextType:String;
    /** One entry per call: [function name, arguments...]. */
    public var calls:Array = [];
    public var disposed:Boolean = false;

    public function ExtensionContext()
    {
        super();
    }

    public static function createExtensionContext(extensionID:String, contextType:String):ExtensionContext
    {
        if (creationError != null)
            throw creationError;
        var context:ExtensionContext = new ExtensionContext();
        context.extensionID = extensionID;
        context.contextType = contextType;
        created.push(context);
        return context;
    }

    public static function getExtensionDirectory(extensionID:String):Object
    {
        directoryLookups.push(extensionID);
        if (extensionDirectory == null || extensionID != "com.quorvel.MervakANE")
            throw new Error("IOError: no extension " + extensionID + " in this application");
        return extensionDirectory;
    }

    public static function get latest():ExtensionContext
    {
        return created.length > 0 ? created[created.length - 1] : null;
    }

    public function call(functionName:String, ... args):Object
    {
        if (disposed)
            throw new Error("call on a disposed extension context");
        calls.push([functionName].concat(args));
        return answers[functionName] === undefined ? null : answers[functionName];
    }

    public function dispose():void
    {
        disposed = true;
    }

    /** Sends a status event as the native side does. */
    public function sendStatus(code:String, level:String):void
    {
        dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, code, level));
    }
}
}
