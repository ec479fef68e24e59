' Looks up the sender of a message in the address book and lists the
' sender's telephone numbers, as a helpdesk script would.
Option Explicit
Const PR_SENDER_ENTRYID = &H0C190102
Const PR_SENDER_EMAIL_ADDRESS = &H0C1F001E
Dim session, message, entry, tags, labels, i, value, field, count

Set session = CreateObject("MAPI.Session")
On Error Resume Next
Set message = session.GetMessage("00AA01")
WScript.Echo "before logon: " & Hex(Err.Number) & " " & Err.Description
Err.Clear
On Error GoTo 0

session.Logon "", "", True, False
Set message = session.GetMessage(WScript.Arguments(0))
WScript.Echo "subject: " & message.Subject
WScript.Echo "sender address: " & message.Fields(PR_SENDER_EMAIL_ADDRESS).Value
Set entry = session.GetAddressEntry(message.Fields(PR_SENDER_ENTRYID).Value)
WScript.Echo "sender: " & entry.Name & " <" & entry.Address & "> " & entry.Type

tags = Array(&H3A08001E, &H3A1B001E, &H3A2E001E, &H3A09001E, &H3A2F001E, &H3A1C001E, &H3A21001E)
labels = Array("Office", "Office 2", "Assistant", "Private", "Private 2", "Mobile", "Pager")
For i = 0 To UBound(tags)
  On Error Resume Next
  value = entry.Fields(tags(i)).Value
  If Err.Number = 0 Then
    WScript.Echo labels(i) & ": " & value
  Else
    WScript.Echo labels(i) & ": missing (" & Hex(Err.Number) & ")"
  End If
  Err.Clear
  On Error GoTo 0
Next

count = 0
For Each field In entry.Fields
  count = count + 1
Next
WScript.Echo "fields: " & entry.Fields.Count & " enumerated: " & count
session.Logoff
WScript.Echo "done"
