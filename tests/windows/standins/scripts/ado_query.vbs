' Searches the directory through ADO for the owner of an e-mail address.
' Argument: the address. Prints every field of every record found.
Option Explicit
Const adOpenStatic = 3
Const adLockReadOnly = 1
Dim connection, command, records, field, value, i, text, address

address = WScript.Arguments(0)
Set connection = CreateObject("ADODB.Connection")
connection.ConnectionString = "Provider=ADsDSOObject;Encrypt Password=False;Mode=Read;Bind Flags=0;ADSI Flag=-2147483648"
connection.Open
Set records = CreateObject("ADODB.Recordset")
records.MaxRecords = 1000
records.Open "SELECT otherhomephone,homephone,othermobile,mobile,pager,othertelephone,telephonenumber FROM " & _
  "'LDAP://DC=example,DC=com' WHERE mail='" & Replace(address, "'", "''") & "'", connection, adOpenStatic, adLockReadOnly
WScript.Echo "records: " & records.RecordCount & " fields: " & records.Fields.Count
Do Until records.EOF
  For Each field In records.Fields
    value = field.Value
    If IsNull(value) Then
      text = "(none)"
    ElseIf IsArray(value) Then
      text = ""
      For i = LBound(value) To UBound(value)
        If i > LBound(value) Then text = text & ", "
        text = text & value(i)
      Next
    Else
      text = value
    End If
    WScript.Echo field.Name & ": " & text
  Next
  records.MoveNext
Loop
records.Close

' The same through a command, as directory scripts usually do.
Set command = CreateObject("ADODB.Command")
Set command.ActiveConnection = connection
command.Properties("Page Size") = 100
command.CommandText = "SELECT mail FROM 'LDAP://DC=example,DC=com' WHERE mail='*@example.com'"
Set records = command.Execute
Do Until records.EOF
  WScript.Echo "command: " & records("mail")
  records.MoveNext
Loop
connection.Close

On Error Resume Next
Set connection = CreateObject("ADODB.Connection")
connection.Open "Provider=SQLOLEDB;Data Source=db"
WScript.Echo "other provider: " & Hex(Err.Number) & " " & Err.Description
Err.Clear
connection.Open "Provider=ADsDSOObject"
Set records = connection.Execute("SELECT mail FROM LDAP://DC=example,DC=com")
WScript.Echo "bad query: " & Hex(Err.Number) & " " & Err.Description
Err.Clear
On Error GoTo 0
WScript.Echo "done"
