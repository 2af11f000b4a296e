/*
 * Asks the service locator on each call, keeping no pointer.
 */
#include "Kiv.UI.UxGuide.Intf.h"

std::shared_ptr<IUxGuide> UxGuide()
{
    return GetService<IUxGuide>();
}
