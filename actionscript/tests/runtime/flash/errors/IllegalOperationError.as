package flash.errors
{
/** The AIR runtime's IllegalOperationError: an operation the object does not allow now. */
public class IllegalOperationError extends Error
{
    public function IllegalOperationError(message:String = "", id:int = 0)
    {
        super(message, id);
        // Compiled to JavaScript, Error's constructor does not set these on a subclass.
        this.message = message;
        this.name = "IllegalOperationError";
    }
}
}
