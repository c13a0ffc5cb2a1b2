#pragma once
#include "korro/Records.h"  // int2
