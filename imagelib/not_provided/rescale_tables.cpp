// rescale_tables.cpp: the table builders of interpolating rescaling, grey rotation and resolution
// conversion, which this system does not provide.  Each answers kIpNotImplemented and does
// nothing else; so the interpolating rescale ends with kIpNotImplemented at its first step.
//
//   ip_make8bppRescaleTable, ip_make8bppAreaMapTable, ip_makeGrayRotationTable,
//   i_getResconTableSize, i_make1To2ResconTable, i_make2To3ResconTable

#include "imagelib/not_provided/not_provided.h"

uint32_t ip_make8bppRescaleTable(IPWState*) {
  return kIpNotImplemented;
}

uint32_t ip_make8bppAreaMapTable(IPWState*) {
  return kIpNotImplemented;
}

uint32_t ip_makeGrayRotationTable(IPWState*) {
  return kIpNotImplemented;
}

uint32_t i_getResconTableSize(IPWState*) {
  return kIpNotImplemented;
}

uint32_t i_make1To2ResconTable(IPWState*) {
  return kIpNotImplemented;
}

uint32_t i_make2To3ResconTable(IPWState*) {
  return kIpNotImplemented;
}
