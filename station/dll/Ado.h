#pragma once
// The part of ADO's object model that Tarvello and ordinary ADO scripts use, over the stand-in
// station: Connection, Recordset, Fields, Field, Properties and Property, as Microsoft's ADO API
// reference describes them (https://learn.microsoft.com/en-us/sql/ado/reference/ado-api/).
#include <windows.h>
// after windows.h
#include <oaidl.h>

namespace station::com {

// A new ADODB.Connection, closed, with one reference.
IDispatch* newConnection();

} // namespace station::com
