#pragma once
// Builds the vector object of a record by its kind: the kinds with data of
// their own get their own classes.
namespace VelumoLib {

class IVelumoVectorImp;
class IVelumoVectorsImp;
struct VLS_VELUMOVECTOR;

// A new object holding one reference, attached to the record.
IVelumoVectorImp* CreateVectorWrapper(IVelumoVectorsImp* set, VLS_VELUMOVECTOR* record);

}  // namespace VelumoLib
