' Reads the sender of a mail through the security wrapper, as a helpdesk
' script does to keep Outlook's guard from asking the user, and falls back
' when the wrapper is not installed. The item is the script's own object
' with the mail's EntryID, as Outlook would hand one over.
Option Explicit
Const PR_BUSINESS_TELEPHONE_NUMBER = &H3A08001E
Const PR_MOBILE_TELEPHONE_NUMBER = &H3A1C001E
Const PR_PAGER_TELEPHONE_NUMBER = &H3A21001E

Class MailItem
  Public EntryID
End Class

Dim item, safe, entry
Set item = New MailItem
item.EntryID = WScript.Arguments(0)

On Error Resume Next
Set safe = CreateObject("qzredemption.SafeMailItem")
If Err.Number <> 0 Then
  WScript.Echo "no wrapper: " & Hex(Err.Number)
  WScript.Quit 0
End If
On Error GoTo 0

Set safe.Item = item
WScript.Echo "sender: " & safe.SenderName
WScript.Echo "subject: " & safe.Subject
Set entry = safe.Sender
WScript.Echo "address: " & entry.Address
WScript.Echo "office: " & entry.Fields(PR_BUSINESS_TELEPHONE_NUMBER)
WScript.Echo "mobile: " & entry.Fields(PR_MOBILE_TELEPHONE_NUMBER)
WScript.Echo "pager: [" & entry.Fields(PR_PAGER_TELEPHONE_NUMBER) & "]"

item.EntryID = "00FFFF"
Set safe.Item = item
On Error Resume Next
WScript.Echo "unknown mail: " & safe.SenderName
WScript.Echo "unknown mail error: " & Hex(Err.Number)
Err.Clear
On Error GoTo 0
WScript.Echo "done"
