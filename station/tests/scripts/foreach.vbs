' For Each over ADO's collections, as scripts walk them.
' Usage: cscript //nologo foreach.vbs <connection string> <command text>
' Prints the recordset's field names on one line, then the connection's properties as Name=Value.
Option Explicit

Dim connection, rs, item, line
Set connection = CreateObject("ADODB.Connection")
connection.ConnectionString = WScript.Arguments(0)
connection.Open
Set rs = connection.Execute(WScript.Arguments(1))
line = ""
For Each item In rs.Fields
    line = line & item.Name & " "
Next
WScript.Echo Trim(line)
line = ""
For Each item In connection.Properties
    line = line & item.Name & "=" & item.Value & " "
Next
WScript.Echo Trim(line)
