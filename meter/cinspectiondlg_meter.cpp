#include "app/cinspectiondlg.h"

#include "meter/meterport.h"

void CInspectionDlg::OnConnectLcr()
{
    MeterPort port;
    const bool open = port.Open(MeterPortName());
    MessageBox(open ? QStringLiteral("打开comm!") : QStringLiteral("打开COM1失败!"));
    port.Configure();
    port.Purge();
    port.ClearError();
    if (!port.Write(kMeterCommand))
        MessageBox(QStringLiteral("写串口失败!"));
    port.Close();
}
