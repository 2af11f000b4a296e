// The one exception class of every property, converter and action binding error, so
// callers catch binding failures apart from the errors of the objects they bind.
#pragma once

#include "Kiv.System.SysUtils.h"

class EBindingException : public Exception
{
public:
    using Exception::Exception;
};
