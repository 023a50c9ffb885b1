#include "catalog/graphlet_catalog.h"
