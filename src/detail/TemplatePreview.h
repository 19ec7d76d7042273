#pragma once

#include "report/designer/DesignerContext.h"

class DataHub;

// What the designer is told when the template pages open a template: the datasets and field
// aliases of the print road, its two variables, a preview over the orders of the last print job
// (or, when there are none, one made-up record per dataset with values as long as real ones get),
// and a status note when the template's logo will not print for want of the shop's logo file.
// The preview follows the print's logo rule. A preview printed from the designer is a try-out: it
// never marks an order as printed.
DesignerContext templateDesignerContext(DataHub &hub);
