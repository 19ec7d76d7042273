#pragma once

#include "report/designer/DesignerContext.h"

class DataHub;

// What the designer is told when the template pages open a template: the datasets and field
// aliases of the print road, its two variables, and a preview over the orders of the last print
// job (or, when there are none, one sample record per dataset whose values are the field names).
// A preview printed from the designer is a try-out: it never marks an order as printed.
DesignerContext templateDesignerContext(DataHub &hub);
