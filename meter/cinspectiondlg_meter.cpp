#include "app/cinspectiondlg.h"

#include "meter/meterport.h"

void CInspectionDlg::OnConnectLcr()
{
    MeterPort port;
    const bool open = port.Open(MeterPortName());
    MessageBox(open ? tr("打开comm!") : tr("打开COM1失败!"));
    port.Configure();
    port.Purge();
    port.ClearError();
    if (!port.Write(kMeterCommand))
        MessageBox(tr("写串口失败!"));
    port.Close();
}
