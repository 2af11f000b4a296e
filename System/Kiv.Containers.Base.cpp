#include "Kiv.Containers.Base.h"

// The container classes are abstract; this unit gives the module its own object file.
