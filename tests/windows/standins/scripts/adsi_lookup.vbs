' Finds the domain and the naming context, then reads a user by name.
Option Explicit
Dim info, root, context, domain, user, phones, i, value

Set info = CreateObject("ADSystemInfo")
WScript.Echo "domain: " & info.DomainDNSName
Set root = GetObject("LDAP://rootDSE")
context = root.Get("defaultNamingContext")
WScript.Echo "naming context: " & context
Set domain = GetObject("LDAP://" & context)
WScript.Echo "domain object: " & domain.Name & " " & domain.ADsPath

Set user = GetObject("LDAP://CN=Anna Berg,CN=Users," & context)
WScript.Echo "mail: " & user.mail & " / " & user.Get("Mail")
phones = user.GetEx("otherTelephone")
For i = LBound(phones) To UBound(phones)
  WScript.Echo "other telephone " & i & ": " & phones(i)
Next

On Error Resume Next
Set user = GetObject("LDAP://CN=Nobody,CN=Users," & context)
WScript.Echo "missing user: " & Hex(Err.Number)
Err.Clear
value = root.Get("pager")
WScript.Echo "missing attribute error: " & Hex(Err.Number) & " " & Err.Description
Err.Clear
On Error GoTo 0
WScript.Echo "done"
