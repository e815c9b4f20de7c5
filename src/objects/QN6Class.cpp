#include "objects/QN6Class.h"

void ObjSetupBankClass::fetchSetup (int, ObjMultiClass&) {}

QN6Class::QN6Class()
{
    for (int channel = 0; channel < 16; ++channel)
        channelPrograms.add (new ObjProgramEditClass());
}

QN6Class::~QN6Class() = default;

void QN6Class::loadFactoryBank (int) {}
