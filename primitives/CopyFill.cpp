#include "ipps.h"
