/*
 * Looks up the text popup menu among the services on each call.
 */
#include "Dorvane.TextPopup.Intf.h"

std::shared_ptr<IDorvaneTextPopup> DorvaneTextPopup()
{
    return GetService<IDorvaneTextPopup>();
}
