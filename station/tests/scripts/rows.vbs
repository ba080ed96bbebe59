' An ordinary ADO client: opens a connection, runs one command and prints what comes back.
' Usage: cscript //nologo rows.vbs <connection string> <command text> <command type> <cursor location>
' Prints "count N fields F", the fields' names and types, one line per row (each value as
' TypeName=text, dates as milliseconds since 1899-12-30), the first row again after MoveFirst, then
' the errors of misuses.
Option Explicit

Function Shown(v)
    Select Case TypeName(v)
        Case "Date" Shown = "Date=" & CStr(Round(CDbl(v) * 86400000))
        Case "Double" Shown = "Double=" & Replace(CStr(v), ",", ".")
        Case "Null" Shown = "Null"
        Case Else Shown = TypeName(v) & "=" & CStr(v)
    End Select
End Function

Dim connection, rs, i, line, first
Set connection = CreateObject("ADODB.Connection")
connection.CursorLocation = CLng(WScript.Arguments(3)) ' adUseServer 2 or adUseClient 3
connection.Properties("Prompt").Value = 4 ' adPromptNever
connection.ConnectionString = WScript.Arguments(0)
connection.Open
Set rs = connection.Execute(WScript.Arguments(1), , CLng(WScript.Arguments(2)))
WScript.Echo "count " & rs.RecordCount & " fields " & rs.Fields.Count
line = ""
For i = 0 To rs.Fields.Count - 1
    line = line & rs.Fields.Item(i).Name & ":" & rs.Fields(i).Type & " "
Next
WScript.Echo Trim(line)
Do While Not rs.EOF
    first = rs(0) ' the default members: rs.Fields.Item(0).Value
    line = Shown(first)
    For i = 1 To rs.Fields.Count - 1
        line = line & "|" & Shown(rs.Fields(i).Value)
    Next
    WScript.Echo line
    rs.MoveNext
Loop

On Error Resume Next
rs.MoveFirst
If Err.Number = 0 And Not rs.EOF Then
    WScript.Echo "again " & Shown(rs.Fields(0).Value)
    line = rs.Fields(rs.Fields.Count).Value
    WScript.Echo "index " & Err.Number & " " & Err.Description
    Err.Clear
End If
Err.Clear
Do While Not rs.EOF
    rs.MoveNext
Loop
rs.MoveNext
WScript.Echo "past the end " & Err.Number & " " & Err.Description
Err.Clear
connection.Close
WScript.Echo "closed " & rs.State & " " & connection.State
line = rs.EOF
WScript.Echo "after close " & Err.Number & " " & Err.Description
