' Reads every row of one command, as an export does, then stays half a second with the rows still open,
' so that a test watching the process sees all the memory it took.
' Usage: cscript //nologo readall.vbs <connection string> <command text> <command type> <cursor location>
' Prints "rows N count C": the rows read and the RecordCount.
Option Explicit

Dim connection, rs, value, x, n, start
Set connection = CreateObject("ADODB.Connection")
connection.CursorLocation = CLng(WScript.Arguments(3))
connection.Open WScript.Arguments(0)
Set rs = connection.Execute(WScript.Arguments(1), , CLng(WScript.Arguments(2)))
Set value = rs.Fields(2) ' follows the current row
n = 0
Do While Not rs.EOF
    x = value.Value
    n = n + 1
    rs.MoveNext
Loop
WScript.Echo "rows " & n & " count " & rs.RecordCount
' A busy wait: WScript.Sleep crashes cscript under Wine 8.
start = Timer
Do While Timer >= start And Timer - start < 0.5
Loop
