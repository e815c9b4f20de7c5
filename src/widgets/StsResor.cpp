#include "widgets/StsResor.h"

StsResor::StsResor()
{
    // The widget skin images arrive with the widget set; until then the holder is empty.
}
