/*
 * Asks the service locator anew on each call, keeping no pointer.
 */
#include "Kiv.UI.TextPopup.Intf.h"

std::shared_ptr<IKivTextPopup> TextPopup()
{
    return FindService<IKivTextPopup>();
}
