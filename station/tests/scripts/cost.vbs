' What an Execute and a MoveFirst cost: opens a connection with a cursor location and a command
' timeout, runs one command, reads its rows and moves back to the first.
' Usage: cscript //nologo cost.vbs <connection string> <command text> <command type> <cursor location>
'        <command timeout>
' Prints "execute MS", then "movefirst MS rows N first VALUE" (times in milliseconds); or, when the
' Execute fails, "error NUMBER DESCRIPTION after MS" with the number in hexadecimal.
Option Explicit

Function Since(start)
    Dim d
    d = Timer - start
    If d < 0 Then d = d + 86400 ' past midnight
    Since = CLng(d * 1000)
End Function

Dim connection, rs, start, n
Set connection = CreateObject("ADODB.Connection")
connection.CursorLocation = CLng(WScript.Arguments(3))
connection.CommandTimeout = CLng(WScript.Arguments(4))
connection.Open WScript.Arguments(0)
start = Timer
On Error Resume Next
Set rs = connection.Execute(WScript.Arguments(1), , CLng(WScript.Arguments(2)))
If Err.Number <> 0 Then
    WScript.Echo "error " & Hex(Err.Number) & " " & Err.Description & " after " & Since(start)
    WScript.Quit 0
End If
On Error GoTo 0
WScript.Echo "execute " & Since(start)
n = 0
Do While Not rs.EOF
    n = n + 1
    rs.MoveNext
Loop
start = Timer
rs.MoveFirst
WScript.Echo "movefirst " & Since(start) & " rows " & n & " first " & rs(0)
