// The managed result of an operation and the exception that carries a native failure.

using System;

namespace velmora.clr
{
    /// <summary>An operation's result code and its message; 0 is success, and every operation
    /// that reports one writes a new one, success included.</summary>
    public class ErrorCode
    {
        private readonly int value_;
        private readonly String message_;

        /// <summary>The code <paramref name="v"/> with its message <paramref name="m"/>.</summary>
        public ErrorCode(int v, String m)
        {
            value_ = v;
            message_ = m;
        }

        /// <summary>The code: 0 success, negative values the controller's codes, 255 and up the
        /// library's (the C++ reference's page "Error codes" lists them all).</summary>
        public int value { get { return value_; } }

        /// <summary>The code's text, in English or Chinese after the user's locale.</summary>
        public String message { get { return message_; } }
    }

    /// <summary>A failure inside the native library, with the library's own message.</summary>
    public class ApiException : ApplicationException
    {
        /// <summary>The library's text of the failure, <paramref name="msg"/>.</summary>
        public ApiException(String msg) : base(msg)
        {
        }
    }
}
