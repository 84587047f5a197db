<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AcCodeControls</name>
    <message>
        <source>发码</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>学习</source>
        <translation>Learn</translation>
    </message>
    <message>
        <source>空调1</source>
        <translation>A/C 1</translation>
    </message>
    <message>
        <source>空调2</source>
        <translation>A/C 2</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>开机</source>
        <translation>On</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>请设置波特率搜索范围</source>
        <translation>Set the baud rates to search</translation>
    </message>
    <message>
        <source>搜索通讯参数</source>
        <translation>Search parameters</translation>
    </message>
    <message>
        <source>搜索到的参数为:波特率%d地址%d</source>
        <translation>Found: baud rate %d, address %d</translation>
    </message>
    <message>
        <source>未搜索到通讯参数</source>
        <translation>No parameters found</translation>
    </message>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>停止监测</source>
        <translation>Stop monitoring</translation>
    </message>
</context>
<context>
    <name>BusScan</name>
    <message>
        <source>未识别的Modbus设备</source>
        <translation>Unidentified Modbus device</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>关于 VLM综合测试软件</source>
        <translation>About VLM Test Utility</translation>
    </message>
    <message>
        <source>VLM综合测试软件 2.0.8版</source>
        <translation>VLM Test Utility version 2.0.8</translation>
    </message>
    <message>
        <source>现场设备调试与检测工具，版权所有，保留一切权利。</source>
        <translation>Field device commissioning and test tool. All rights reserved.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CBusyDlg</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>VLM综合测试软件(Ver2.1.2)</source>
        <translation>VLM Test Utility (Ver2.1.2)</translation>
    </message>
    <message>
        <source>关于 VLM综合测试软件(&amp;A)...</source>
        <translation>&amp;About VLM Test Utility...</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>关于我们</source>
        <translation>About us</translation>
    </message>
    <message>
        <source>工具</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>通讯监视</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <source>总线扫描</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>【%1】</source>
        <translation>[%1]</translation>
    </message>
    <message>
        <source>温湿度传感器</source>
        <translation>Temp/Humidity</translation>
    </message>
    <message>
        <source>开关量采集器</source>
        <translation>Switches</translation>
    </message>
    <message>
        <source>空调控制器</source>
        <translation>A/C</translation>
    </message>
    <message>
        <source>电池监测</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>电量监测仪</source>
        <translation>Meters</translation>
    </message>
    <message>
        <source>水浸监测</source>
        <translation>Leak</translation>
    </message>
    <message>
        <source>界面语言将在下次启动时生效。</source>
        <translation>The language changes at the next start.</translation>
    </message>
</context>
<context>
    <name>CPasswordDlg</name>
    <message>
        <source>请输入密码</source>
        <translation>Enter access code</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CVr40Dlg</name>
    <message>
        <source>打开串口失败，没有发现此串口或此串口被占用</source>
        <translation>Failed to open port: not found or in use</translation>
    </message>
</context>
<context>
    <name>CsvExport</name>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法保存文件 %1：%2</source>
        <translation>Cannot save file %1: %2</translation>
    </message>
</context>
<context>
    <name>Em20</name>
    <message>
        <source>电压：</source>
        <translation>Voltage:</translation>
    </message>
    <message>
        <source>电流：</source>
        <translation>Current:</translation>
    </message>
    <message>
        <source>频率：</source>
        <translation>Frequency:</translation>
    </message>
    <message>
        <source>功率因数：</source>
        <translation>Power factor:</translation>
    </message>
    <message>
        <source>有功功率：</source>
        <translation>Active power:</translation>
    </message>
    <message>
        <source>无功功率：</source>
        <translation>Reactive power:</translation>
    </message>
    <message>
        <source>基波有功功率：</source>
        <translation>Fund. active power:</translation>
    </message>
    <message>
        <source>基波无功功率：</source>
        <translation>Fund. reactive power:</translation>
    </message>
    <message>
        <source>谐波功率：</source>
        <translation>Harmonic power:</translation>
    </message>
    <message>
        <source>有功电能：</source>
        <translation>Active energy:</translation>
    </message>
    <message>
        <source>无功电能：</source>
        <translation>Reactive energy:</translation>
    </message>
    <message>
        <source>清零成功!!!</source>
        <translation>Cleared.</translation>
    </message>
    <message>
        <source>上锁成功!</source>
        <translation>Locked.</translation>
    </message>
    <message>
        <source>校验错误!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>解锁成功!</source>
        <translation>Unlocked.</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Em45</name>
    <message>
        <source>总谐波功率：</source>
        <translation>Total harmonic power:</translation>
    </message>
    <message>
        <source>密码为0~65535的整数!!!</source>
        <translation>Password must be an integer 0-65535!</translation>
    </message>
    <message>
        <source>清零成功!!!</source>
        <translation>Cleared.</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>上锁成功!</source>
        <translation>Locked.</translation>
    </message>
    <message>
        <source>上锁失败!</source>
        <translation>Lock failed!</translation>
    </message>
    <message>
        <source>解锁成功!</source>
        <translation>Unlocked.</translation>
    </message>
    <message>
        <source>解锁失败!</source>
        <translation>Unlock failed!</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Em60</name>
    <message>
        <source>一</source>
        <translation>1</translation>
    </message>
    <message>
        <source>二</source>
        <translation>2</translation>
    </message>
    <message>
        <source>三</source>
        <translation>3</translation>
    </message>
    <message>
        <source>四</source>
        <translation>4</translation>
    </message>
    <message>
        <source>五</source>
        <translation>5</translation>
    </message>
    <message>
        <source>六</source>
        <translation>6</translation>
    </message>
    <message>
        <source>七</source>
        <translation>7</translation>
    </message>
    <message>
        <source>八</source>
        <translation>8</translation>
    </message>
    <message>
        <source>第%1路电流值：</source>
        <translation>Channel %1 current:</translation>
    </message>
    <message>
        <source>输入电压值：</source>
        <translation>Input voltage:</translation>
    </message>
    <message>
        <source>第%1路电度值：</source>
        <translation>Channel %1 energy:</translation>
    </message>
    <message>
        <source>密码范围是0~65535,请重新输入!!!</source>
        <translation>Password must be 0-65535. Please re-enter.</translation>
    </message>
    <message>
        <source>清零八路电度循环值成功!!!</source>
        <translation>8-channel energy rollover cleared.</translation>
    </message>
    <message>
        <source>清零电度成功!!!</source>
        <translation>Energy cleared.</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Em72</name>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>清零电度循环值成功!!!</source>
        <translation>Energy rollover cleared.</translation>
    </message>
    <message>
        <source>清零电度成功!!!</source>
        <translation>Energy cleared.</translation>
    </message>
    <message>
        <source>上锁成功!</source>
        <translation>Locked.</translation>
    </message>
    <message>
        <source>上锁失败!</source>
        <translation>Lock failed!</translation>
    </message>
    <message>
        <source>解锁成功!</source>
        <translation>Unlocked.</translation>
    </message>
    <message>
        <source>解锁失败!</source>
        <translation>Unlock failed!</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Exchange</name>
    <message>
        <source>没有请求在等这些字节</source>
        <translation>no request was waiting for these bytes</translation>
    </message>
    <message>
        <source>迟到：请求后 %1 ms</source>
        <translation>late: %1 ms after its request</translation>
    </message>
    <message>
        <source>；之前收下的应答可能也是迟到的</source>
        <translation>; the reply taken before them was likely late too</translation>
    </message>
</context>
<context>
    <name>Fd300</name>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>读数据错误</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>校验出错!!</source>
        <translation>Checksum error!</translation>
    </message>
    <message>
        <source>校验出错!!!</source>
        <translation>Checksum error!</translation>
    </message>
    <message>
        <source>读数据失败!</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>地址范围是0~255,请重新输入!!!</source>
        <translation>Address must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>电阻率范围是0~255,请重新输入!!!</source>
        <translation>Resistivity must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>输入年份错误，请重新输入!!!</source>
        <translation>Invalid year. Please re-enter.</translation>
    </message>
    <message>
        <source>输入月份错误，请重新输入!!!</source>
        <translation>Invalid month. Please re-enter.</translation>
    </message>
    <message>
        <source>输入日期错误，请重新输入!!!</source>
        <translation>Invalid day. Please re-enter.</translation>
    </message>
    <message>
        <source>输入小时错误，请重新输入!!!</source>
        <translation>Invalid hour. Please re-enter.</translation>
    </message>
    <message>
        <source>输入分钟错误，请重新输入!!!</source>
        <translation>Invalid minute. Please re-enter.</translation>
    </message>
    <message>
        <source>输入秒错误，请重新输入!!!</source>
        <translation>Invalid second. Please re-enter.</translation>
    </message>
    <message>
        <source>漏水</source>
        <translation>Leak</translation>
    </message>
    <message>
        <source>断线</source>
        <translation>Broken wire</translation>
    </message>
    <message>
        <source>设置地址成功!!!</source>
        <translation>Address set.</translation>
    </message>
    <message>
        <source>设置地址失败!!!</source>
        <translation>Setting address failed!</translation>
    </message>
    <message>
        <source>波特率只能是2400、4800、9600、19200或38400</source>
        <translation>Baud rate must be 2400, 4800, 9600, 19200 or 38400</translation>
    </message>
    <message>
        <source>设置波特率成功，重新上电生效!!!</source>
        <translation>Baud rate set. Takes effect after a power cycle.</translation>
    </message>
    <message>
        <source>设置波特率失败!!!</source>
        <translation>Setting baud rate failed!</translation>
    </message>
    <message>
        <source>设置A感应线电阻率成功!!!</source>
        <translation>Cable A resistivity set.</translation>
    </message>
    <message>
        <source>设置B感应线电阻率成功!!!</source>
        <translation>Cable B resistivity set.</translation>
    </message>
    <message>
        <source>设置A感应线电阻率失败!!!</source>
        <translation>Setting cable A resistivity failed!</translation>
    </message>
    <message>
        <source>设置B感应线电阻率失败!!!</source>
        <translation>Setting cable B resistivity failed!</translation>
    </message>
    <message>
        <source>设置时间成功!!!</source>
        <translation>Time set.</translation>
    </message>
    <message>
        <source>设置时间失败!!!</source>
        <translation>Setting time failed!</translation>
    </message>
    <message>
        <source>读取数据失败!</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>无数据返回!</source>
        <translation>No reply!</translation>
    </message>
    <message>
        <source>通信校验错误!</source>
        <translation>Checksum error!</translation>
    </message>
    <message>
        <source>校准成功!</source>
        <translation>Calibration OK.</translation>
    </message>
    <message>
        <source>校准失败!</source>
        <translation>Calibration failed!</translation>
    </message>
    <message>
        <source>清除日志成功!!!</source>
        <translation>Log cleared.</translation>
    </message>
    <message>
        <source>清除日志失败!!!</source>
        <translation>Clearing log failed!</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
    <message>
        <source>设备报告%1条日志，只能读取前%2条</source>
        <translation>The device reports %1 log entries; only the first %2 can be read</translation>
    </message>
</context>
<context>
    <name>Files</name>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
</context>
<context>
    <name>Jobs</name>
    <message>
        <source>已中断</source>
        <translation>interrupted</translation>
    </message>
</context>
<context>
    <name>Kx310</name>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
</context>
<context>
    <name>Kx315</name>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>读取数据失败</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>Check error</translation>
    </message>
    <message>
        <source>校验错误!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>接收到的数据个数错误!</source>
        <translation>Wrong amount of data received!</translation>
    </message>
    <message>
        <source>地址范围请输入0-255</source>
        <translation>Enter an address 0-255</translation>
    </message>
    <message>
        <source>地址范围为0~255,请正确输入!!!</source>
        <translation>Address must be 0-255. Please enter it correctly.</translation>
    </message>
    <message>
        <source>地址设置成功</source>
        <translation>Address set</translation>
    </message>
    <message>
        <source>设置地址失败</source>
        <translation>Setting address failed</translation>
    </message>
    <message>
        <source>波特率设置成功</source>
        <translation>Baud rate set</translation>
    </message>
    <message>
        <source>同步失败!</source>
        <translation>Sync failed!</translation>
    </message>
    <message>
        <source>同步时间成功</source>
        <translation>Time synced</translation>
    </message>
    <message>
        <source>成功清除记录</source>
        <translation>Records cleared</translation>
    </message>
    <message>
        <source>成功清除平均值记录</source>
        <translation>Averages cleared</translation>
    </message>
    <message>
        <source>%1 需要 %2</source>
        <translation>%1 needs %2</translation>
    </message>
    <message>
        <source>%1 的范围是%2..%3</source>
        <translation>%1 must be %2..%3</translation>
    </message>
</context>
<context>
    <name>Kx360</name>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>温升速率超限</source>
        <translation>Rise rate too high</translation>
    </message>
    <message>
        <source>温度超上限</source>
        <translation>Over temperature</translation>
    </message>
    <message>
        <source>火灾</source>
        <translation>Fire</translation>
    </message>
    <message>
        <source>未知状态</source>
        <translation>Unknown state</translation>
    </message>
    <message>
        <source>温度偏移量范围是-1.2~1.2之间，请重新输入!!!</source>
        <translation>Temperature offset must be -1.2 to 1.2. Please re-enter.</translation>
    </message>
    <message>
        <source>湿度偏移量范围是-12~12之间，请重新输入!!!</source>
        <translation>Humidity offset must be -12 to 12. Please re-enter.</translation>
    </message>
    <message>
        <source>温度上下限范围是0~120，温度上限必须大于温度下限，请重新输入!!!</source>
        <translation>Temperature limits must be 0-120 and the upper limit above the lower. Please re-enter.</translation>
    </message>
    <message>
        <source>湿度上下限范围是0~120，湿度上限必须大于温度下限，请重新输入!!!</source>
        <translation>Humidity limits must be 0-120 and the upper limit above the lower. Please re-enter.</translation>
    </message>
    <message>
        <source>温升速率上下限的范围是0~20，请重新输入!!!</source>
        <translation>Rise rate limits must be 0-20. Please re-enter.</translation>
    </message>
    <message>
        <source>地址范围为0~255，请重新输入!!!</source>
        <translation>Address must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>设置地址成功！</source>
        <translation>Address set.</translation>
    </message>
    <message>
        <source>设置地址失败！</source>
        <translation>Setting address failed!</translation>
    </message>
    <message>
        <source>设置波特率成功!!!</source>
        <translation>Baud rate set.</translation>
    </message>
    <message>
        <source>设置波特率失败!!!</source>
        <translation>Setting baud rate failed!</translation>
    </message>
    <message>
        <source>设置温度偏移量成功！</source>
        <translation>Temperature offset set.</translation>
    </message>
    <message>
        <source>设置温度偏移量失败！</source>
        <translation>Setting temperature offset failed!</translation>
    </message>
    <message>
        <source>设置湿度偏移量成功！</source>
        <translation>Humidity offset set.</translation>
    </message>
    <message>
        <source>设置湿度偏移量失败！</source>
        <translation>Setting humidity offset failed!</translation>
    </message>
    <message>
        <source>设置告警参数成功！</source>
        <translation>Alarm parameters set.</translation>
    </message>
    <message>
        <source>设置告警参数失败！</source>
        <translation>Setting alarm parameters failed!</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Link</name>
    <message>
        <source>没有发现此串口或此串口被占用</source>
        <translation>Port not found or in use</translation>
    </message>
    <message>
        <source>串口已断开，等待重新连接</source>
        <translation>Port lost, waiting to reconnect</translation>
    </message>
    <message>
        <source>模拟总线 %1</source>
        <translation>Simulated bus %1</translation>
    </message>
</context>
<context>
    <name>Meter</name>
    <message>
        <source>相有效电压：</source>
        <translation> phase voltage:</translation>
    </message>
    <message>
        <source>相有效电流：</source>
        <translation> phase current:</translation>
    </message>
    <message>
        <source>相功率因数：</source>
        <translation> phase power factor:</translation>
    </message>
    <message>
        <source>相有功功率：</source>
        <translation> phase active power:</translation>
    </message>
    <message>
        <source>相无功功率：</source>
        <translation> phase reactive power:</translation>
    </message>
    <message>
        <source>频率：</source>
        <translation>Frequency:</translation>
    </message>
    <message>
        <source>总有功电能：</source>
        <translation>Total active energy:</translation>
    </message>
    <message>
        <source>度</source>
        <translation>kWh</translation>
    </message>
    <message>
        <source>总无功电能：</source>
        <translation>Total reactive energy:</translation>
    </message>
    <message>
        <source>总有功功率：</source>
        <translation>Total active power:</translation>
    </message>
    <message>
        <source>总无功功率：</source>
        <translation>Total reactive power:</translation>
    </message>
    <message>
        <source>密码错误!</source>
        <translation>Wrong access code!</translation>
    </message>
    <message>
        <source>输入数据的范围是5~300之间的5的整数倍</source>
        <translation>Enter a multiple of 5 from 5 to 300</translation>
    </message>
    <message>
        <source>地址范围是0~255,请重新输入!!!</source>
        <translation>Address must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>设置地址成功！</source>
        <translation>Address set.</translation>
    </message>
    <message>
        <source>波特率只能是1200、2400、4800、9600或19200</source>
        <translation>Baud rate must be 1200, 2400, 4800, 9600 or 19200</translation>
    </message>
    <message>
        <source>设置波特率成功!!!</source>
        <translation>Baud rate set.</translation>
    </message>
    <message>
        <source>设置一次电流比成功!!!</source>
        <translation>Primary current ratio set.</translation>
    </message>
    <message>
        <source>设置密码成功!!!</source>
        <translation>Password set.</translation>
    </message>
    <message>
        <source>校准成功!</source>
        <translation>Calibration OK.</translation>
    </message>
    <message>
        <source>校准失败!</source>
        <translation>Calibration failed!</translation>
    </message>
</context>
<context>
    <name>Mz21</name>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>地址范围为0~255，请重新输入!!!</source>
        <translation>Address must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>设置地址成功！</source>
        <translation>Address set.</translation>
    </message>
    <message>
        <source>设置波特率成功！</source>
        <translation>Baud rate set.</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Mz44</name>
    <message>
        <source>地址范围为0~255，请重新输入!!!</source>
        <translation>Address must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>读数据错误</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>返回数据错误</source>
        <translation>Bad reply data</translation>
    </message>
    <message>
        <source>设置新地址失败</source>
        <translation>Setting new address failed</translation>
    </message>
    <message>
        <source>设置新地址成功</source>
        <translation>New address set</translation>
    </message>
    <message>
        <source>地址范围是0~255之间的整数，请重新输入!</source>
        <translation>Address must be an integer 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>设置新波特率失败</source>
        <translation>Setting new baud rate failed</translation>
    </message>
    <message>
        <source>设置新波特率成功</source>
        <translation>New baud rate set</translation>
    </message>
    <message>
        <source>正在搜索%d %d</source>
        <translation>Searching %d %d</translation>
    </message>
</context>
<context>
    <name>Nv27</name>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>输入是00~FF之间的数，请重新输入!!!</source>
        <translation>Enter a hex number 00-FF. Please re-enter.</translation>
    </message>
    <message>
        <source>第一个SN号必须输入28!!!</source>
        <translation>The first SN value must be 28!</translation>
    </message>
    <message>
        <source>通道数取值范围为1~64,请重新输入!!!</source>
        <translation>Channel count must be 1-64. Please re-enter.</translation>
    </message>
    <message>
        <source>设置成功!!!</source>
        <translation>Set OK.</translation>
    </message>
    <message>
        <source>没有发现探头!!!</source>
        <translation>No probes found.</translation>
    </message>
    <message>
        <source>成功注册%d个探头!!!</source>
        <translation>%d probes registered.</translation>
    </message>
    <message>
        <source>通道号取值范围为1~64,请重新输入!!!</source>
        <translation>Channel must be 1-64. Please re-enter.</translation>
    </message>
    <message>
        <source>SN号无效，注册失败!!!</source>
        <translation>Invalid SN, registration failed!</translation>
    </message>
    <message>
        <source>指定的通道号大于已经设定的最大通道数，注册失败!!!</source>
        <translation>Channel exceeds the configured channel count. Registration failed!</translation>
    </message>
    <message>
        <source>           注册成功!<byte value="xd"/>
SN号为:</source>
        <translation>           Registered!<byte value="xd"/>
SN: </translation>
    </message>
    <message>
        <source>通道号取值范围是1~64,请重新输入!!!</source>
        <translation>Channel must be 1-64. Please re-enter.</translation>
    </message>
    <message>
        <source>指定的通道号大于已经设定的最大通道数,设置失败!!!</source>
        <translation>Channel exceeds the configured channel count. Setting failed!</translation>
    </message>
    <message>
        <source>SN号无效，设置失败!!!</source>
        <translation>Invalid SN, setting failed!</translation>
    </message>
    <message>
        <source>校机成功!!!</source>
        <translation>Calibration OK.</translation>
    </message>
    <message>
        <source>温度偏移值设置范围为-5.0~+5.0之间,请重新输入!!!</source>
        <translation>Temperature offset must be -5.0 to +5.0. Please re-enter.</translation>
    </message>
    <message>
        <source>PT100输入的范围是1..4，步骤1..3</source>
        <translation>PT100 input must be 1..4, step 1..3</translation>
    </message>
</context>
<context>
    <name>Prompt</name>
    <message>
        <source>VLM综合测试软件</source>
        <translation>VLM Test Utility</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>Px12</name>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>地址范围是0~255,请重新输入!!!</source>
        <translation>Address must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>校正值范围是0~65535,请重新输入!!!</source>
        <translation>Correction must be 0-65535. Please re-enter.</translation>
    </message>
    <message>
        <source>FULL,STOP电压范围是0~65535,请重新输入!!!</source>
        <translation>FULL and STOP voltages must be 0-65535. Please re-enter.</translation>
    </message>
    <message>
        <source>设置校正值成功!!!</source>
        <translation>Correction set.</translation>
    </message>
    <message>
        <source>设置校正值失败!!!</source>
        <translation>Setting correction failed!</translation>
    </message>
    <message>
        <source>设置FULL,STOP电压成功!!!</source>
        <translation>FULL and STOP voltages set.</translation>
    </message>
    <message>
        <source>设置FULL,STOP电压失败!!!</source>
        <translation>Setting FULL and STOP voltages failed!</translation>
    </message>
    <message>
        <source>设置地址成功!!!</source>
        <translation>Address set.</translation>
    </message>
    <message>
        <source>设置地址失败!!!</source>
        <translation>Setting address failed!</translation>
    </message>
    <message>
        <source>设置波特率成功!!!</source>
        <translation>Baud rate set.</translation>
    </message>
    <message>
        <source>设置波特率失败!!!</source>
        <translation>Setting baud rate failed!</translation>
    </message>
    <message>
        <source>模块个数不能超过100!!!</source>
        <translation>No more than 100 modules!</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
    <message>
        <source>%1 必须是以下之一：%2</source>
        <translation>%1 must be one of %2</translation>
    </message>
</context>
<context>
    <name>Px30</name>
    <message>
        <source>电压%d</source>
        <translation>Voltage %d</translation>
    </message>
    <message>
        <source>总电压</source>
        <translation>Total voltage</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>温度1</source>
        <translation>Temperature 1</translation>
    </message>
    <message>
        <source>温度2</source>
        <translation>Temperature 2</translation>
    </message>
    <message>
        <source>温度3</source>
        <translation>Temperature 3</translation>
    </message>
    <message>
        <source>模拟量1</source>
        <translation>Analog 1</translation>
    </message>
    <message>
        <source>模拟量2</source>
        <translation>Analog 2</translation>
    </message>
    <message>
        <source>地址范围为0~255,请正确输入!!!</source>
        <translation>Address must be 0-255. Please enter it correctly.</translation>
    </message>
    <message>
        <source>通道号无效!</source>
        <translation>Invalid channel!</translation>
    </message>
    <message>
        <source>AD值无效,系数值范围为900～1100!</source>
        <translation>Invalid AD value: coefficient must be 900-1100!</translation>
    </message>
    <message>
        <source>设置系统时间失败</source>
        <translation>Setting system time failed</translation>
    </message>
    <message>
        <source>设置系统时间成功:</source>
        <translation>System time set: </translation>
    </message>
    <message>
        <source>通讯失败!</source>
        <translation>Communication failed!</translation>
    </message>
    <message>
        <source>共%d条曲线,%d条在画</source>
        <translation>%d curves, %d recording</translation>
    </message>
    <message>
        <source>清除失败!</source>
        <translation>Clearing failed!</translation>
    </message>
    <message>
        <source>清除成功!</source>
        <translation>Cleared.</translation>
    </message>
    <message>
        <source>读取失败!</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>设置失败!</source>
        <translation>Setting failed!</translation>
    </message>
    <message>
        <source>设置成功!</source>
        <translation>Set OK.</translation>
    </message>
    <message>
        <source>读数据失败</source>
        <translation>Read failed</translation>
    </message>
    <message>
        <source>请先停止连续采集</source>
        <translation>Stop continuous acquisition first</translation>
    </message>
    <message>
        <source>读数据错误</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>无曲线数据</source>
        <translation>No curve data</translation>
    </message>
    <message>
        <source>无该条曲线数据</source>
        <translation>No data for this curve</translation>
    </message>
    <message>
        <source>错误值</source>
        <translation>Invalid value</translation>
    </message>
    <message>
        <source>读曲线数据错误</source>
        <translation>Error reading curve data</translation>
    </message>
    <message>
        <source>无法打开文件!</source>
        <translation>Cannot open file!</translation>
    </message>
    <message>
        <source>保存文件失败!</source>
        <translation>Failed to save file!</translation>
    </message>
    <message>
        <source>数据头不完整</source>
        <translation>the group header is cut short</translation>
    </message>
    <message>
        <source>数据点不足：数据头为%1点，只有%2点</source>
        <translation>points missing: the header says %1, there are %2</translation>
    </message>
    <message>
        <source>日期不是有效的BCD日期：%1</source>
        <translation>the date is not a valid BCD date: %1</translation>
    </message>
    <message>
        <source>错误点数</source>
        <translation>Invalid point number</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>文件头不完整（%1字节）</source>
        <translation>the file header is cut short (%1 bytes)</translation>
    </message>
    <message>
        <source>长度%1超过%2字节</source>
        <translation>length %1 above %2 bytes</translation>
    </message>
    <message>
        <source>长度%1超出文件（其后只有%2字节）</source>
        <translation>length %1 beyond the file (only %2 bytes follow)</translation>
    </message>
    <message>
        <source>%1 需要 %2</source>
        <translation>%1 needs %2</translation>
    </message>
    <message>
        <source>%1 需要1..40号电池</source>
        <translation>%1 needs cells 1..40</translation>
    </message>
    <message>
        <source>%1 需要 %2 或 %3</source>
        <translation>%1 needs %2 or %3</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>内容</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
</context>
<context>
    <name>SumFrame</name>
    <message>
        <source>数据头 %1，应为 %2</source>
        <translation>header %1, expected %2</translation>
    </message>
</context>
<context>
    <name>Vr40</name>
    <message>
        <source>读取出错!</source>
        <translation>Read error!</translation>
    </message>
    <message>
        <source>读数据错误！</source>
        <translation>Read error!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>开始学习!!!</source>
        <translation>Learning started.</translation>
    </message>
    <message>
        <source>发码成功!!!</source>
        <translation>Code sent.</translation>
    </message>
    <message>
        <source>波特率设置成功!!!</source>
        <translation>Baud rate set.</translation>
    </message>
    <message>
        <source>设置操作失败!</source>
        <translation>Setting failed!</translation>
    </message>
    <message>
        <source>校验码出错!</source>
        <translation>Checksum error!</translation>
    </message>
    <message>
        <source>设置操作成功!</source>
        <translation>Set OK.</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>读取版本号出错!</source>
        <translation>Error reading version!</translation>
    </message>
    <message>
        <source>读取型号出错!</source>
        <translation>Error reading model!</translation>
    </message>
    <message>
        <source>型号:%s 版本:%s</source>
        <translation>Model: %s Version: %s</translation>
    </message>
    <message>
        <source>文件过大，不是控制器的备份文件!</source>
        <translation>File too large: not a controller backup!</translation>
    </message>
    <message>
        <source>文件不完整，不是控制器的备份文件!</source>
        <translation>File incomplete: not a controller backup!</translation>
    </message>
    <message>
        <source>文件的版本未知，不能写入控制器!</source>
        <translation>Unknown file version: cannot write to controller!</translation>
    </message>
    <message>
        <source>文件长度与其版本不符，文件可能已损坏!</source>
        <translation>File length does not match its version. The file may be damaged!</translation>
    </message>
    <message>
        <source>下载完成!</source>
        <translation>Transfer complete.</translation>
    </message>
    <message>
        <source>保存文件失败!</source>
        <translation>Failed to save file!</translation>
    </message>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>制冷</source>
        <translation>Cool</translation>
    </message>
    <message>
        <source>制热</source>
        <translation>Heat</translation>
    </message>
    <message>
        <source>抽湿</source>
        <translation>Dry</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>空调</source>
        <translation>A/C</translation>
    </message>
    <message>
        <source>%d状态：</source>
        <translation> %d state: </translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>%d℃</source>
        <translation> %d℃</translation>
    </message>
    <message>
        <source>地址范围是0~255，请重新输入!!!</source>
        <translation>Address must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>请选择波特率!</source>
        <translation>Choose a baud rate!</translation>
    </message>
    <message>
        <source>地址设置成功!!!</source>
        <translation>Address set.</translation>
    </message>
    <message>
        <source>控制器的版本未知!</source>
        <translation>Unknown controller version!</translation>
    </message>
    <message>
        <source>文件的型号与控制器不符，未写入!</source>
        <translation>The file is of another model: nothing written!</translation>
    </message>
    <message>
        <source>文件与此控制器不符，未写入!</source>
        <translation>The file does not fit this controller: nothing written!</translation>
    </message>
    <message>
        <source>已写入%d/%d块</source>
        <translation>%d/%d blocks written</translation>
    </message>
    <message>
        <source>打开文件失败!</source>
        <translation>Failed to open file!</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
    <message>
        <source>关机码不带温度</source>
        <translation>the off code takes no TEMP</translation>
    </message>
    <message>
        <source>开机码需要温度（%1..%2）</source>
        <translation>an on code needs TEMP (%1..%2)</translation>
    </message>
    <message>
        <source>格式 %1，应为 %2</source>
        <translation>layout %1, not %2</translation>
    </message>
    <message>
        <source>第0..5字节 %1，与请求不同</source>
        <translation>bytes 0..5 %1, not the request&apos;s</translation>
    </message>
</context>
<context>
    <name>Vr40n</name>
    <message>
        <source>设置操作成功!</source>
        <translation>Set OK.</translation>
    </message>
    <message>
        <source>设置操作失败!</source>
        <translation>Setting failed!</translation>
    </message>
    <message>
        <source>开始学习!!!</source>
        <translation>Learning started.</translation>
    </message>
    <message>
        <source>发码成功!!!</source>
        <translation>Code sent.</translation>
    </message>
    <message>
        <source>操作成功!</source>
        <translation>Operation OK.</translation>
    </message>
    <message>
        <source>操作失败!</source>
        <translation>Operation failed!</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Vr40nx</name>
    <message>
        <source>闭合</source>
        <translation> closed</translation>
    </message>
    <message>
        <source>断开</source>
        <translation> open</translation>
    </message>
    <message>
        <source>波特率设置成功!!!</source>
        <translation>Baud rate set.</translation>
    </message>
    <message>
        <source>开始学习!!!</source>
        <translation>Learning started.</translation>
    </message>
    <message>
        <source>发码成功!!!</source>
        <translation>Code sent.</translation>
    </message>
    <message>
        <source>请写入0-255之间的整数!!!</source>
        <translation>Enter an integer 0-255!</translation>
    </message>
    <message>
        <source>脉冲控制成功!!!</source>
        <translation>Pulse control OK.</translation>
    </message>
    <message>
        <source>电平控制成功!!!</source>
        <translation>Level control OK.</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
</context>
<context>
    <name>Vr90</name>
    <message>
        <source>读数据失败！</source>
        <translation>Read failed!</translation>
    </message>
    <message>
        <source>检验错!</source>
        <translation>Check error!</translation>
    </message>
    <message>
        <source>设置成功!!!</source>
        <translation>Set OK.</translation>
    </message>
    <message>
        <source>设置失败!!!</source>
        <translation>Setting failed!</translation>
    </message>
    <message>
        <source>清0成功!!!</source>
        <translation>Cleared.</translation>
    </message>
    <message>
        <source>清0失败!!!</source>
        <translation>Clearing failed!</translation>
    </message>
    <message>
        <source>控制成功!!!</source>
        <translation>Control OK.</translation>
    </message>
    <message>
        <source>控制失败!!!</source>
        <translation>Control failed!</translation>
    </message>
    <message>
        <source>复位成功!!!</source>
        <translation>Reset OK.</translation>
    </message>
    <message>
        <source>复位失败!!!</source>
        <translation>Reset failed!</translation>
    </message>
    <message>
        <source>地址范围为0~255,请正确输入!!!</source>
        <translation>Address must be 0-255. Please enter it correctly.</translation>
    </message>
    <message>
        <source>双制冷温度</source>
        <translation>Dual cooling temp.</translation>
    </message>
    <message>
        <source>单制冷温度</source>
        <translation>Single cooling temp.</translation>
    </message>
    <message>
        <source>室内湿度</source>
        <translation>Indoor humidity</translation>
    </message>
    <message>
        <source>室外湿度</source>
        <translation>Outdoor humidity</translation>
    </message>
    <message>
        <source>空调电流</source>
        <translation>A/C current</translation>
    </message>
    <message>
        <source>直流电压</source>
        <translation>DC voltage</translation>
    </message>
    <message>
        <source>单制热温度</source>
        <translation>Single heating temp.</translation>
    </message>
    <message>
        <source>双制热温度</source>
        <translation>Dual heating temp.</translation>
    </message>
    <message>
        <source>风机开/关温度</source>
        <translation>Fan on/off temp.</translation>
    </message>
    <message>
        <source>风机开温差</source>
        <translation>Fan on temp. diff.</translation>
    </message>
    <message>
        <source>空调1</source>
        <translation>A/C 1</translation>
    </message>
    <message>
        <source>空调2</source>
        <translation>A/C 2</translation>
    </message>
    <message>
        <source>风机</source>
        <translation>Fan</translation>
    </message>
    <message>
        <source>制冷</source>
        <translation>Cool</translation>
    </message>
    <message>
        <source>制热</source>
        <translation>Heat</translation>
    </message>
    <message>
        <source>抽湿</source>
        <translation>Dry</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>开关</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>脉冲</source>
        <translation>Pulse</translation>
    </message>
    <message>
        <source>遥控</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>风扇1开</source>
        <translation>Fan 1 on</translation>
    </message>
    <message>
        <source>风扇2开</source>
        <translation>Fan 2 on</translation>
    </message>
    <message>
        <source>风扇3开</source>
        <translation>Fan 3 on</translation>
    </message>
    <message>
        <source>风扇4开</source>
        <translation>Fan 4 on</translation>
    </message>
    <message>
        <source>风扇5开</source>
        <translation>Fan 5 on</translation>
    </message>
    <message>
        <source>风扇关</source>
        <translation>Fans off</translation>
    </message>
    <message>
        <source>该项没有下限,只有上限!!!</source>
        <translation>This item has no lower limit, only an upper one!</translation>
    </message>
    <message>
        <source>空调电流设置值范围为0~25，请重新输入!!!</source>
        <translation>A/C current must be 0-25. Please re-enter.</translation>
    </message>
    <message>
        <source>设置值范围为0~255，请重新输入!!!</source>
        <translation>Value must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>日志编号范围为0~255，请重新输入!!!</source>
        <translation>Log No. must be 0-255. Please re-enter.</translation>
    </message>
    <message>
        <source>日志编号加日志数量不能超过256，请重新输入!!!</source>
        <translation>Log No. plus log count must not exceed 256. Please re-enter.</translation>
    </message>
    <message>
        <source>时间范围为1~99小时，请重新输入!!!</source>
        <translation>Time must be 1-99 hours. Please re-enter.</translation>
    </message>
    <message>
        <source>选项超出范围</source>
        <translation>choice out of range</translation>
    </message>
    <message>
        <source>通道的范围是0..9</source>
        <translation>channel must be 0..9</translation>
    </message>
</context>
<context>
    <name>vlm::CBusScanDlg</name>
    <message>
        <source>总线扫描</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>设备收到请求后开始应答前的最长时间，加在应答的线路时间上</source>
        <translation>Longest time a device waits after a request before it starts to reply; added to the reply&apos;s time on the line</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>打开面板</source>
        <translation>Open panel</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>地址:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>应答余量:</source>
        <translation>Reply margin:</translation>
    </message>
    <message>
        <source>型号:</source>
        <translation>Model:</translation>
    </message>
    <message>
        <source>已停止扫描，找到 %1 台设备</source>
        <translation>Scan stopped, %1 device(s) found</translation>
    </message>
    <message>
        <source>请选择串口</source>
        <translation>Choose a port</translation>
    </message>
    <message>
        <source>请至少勾选一个波特率</source>
        <translation>Tick at least one baud rate</translation>
    </message>
    <message>
        <source>请至少选择一个型号</source>
        <translation>Choose at least one model</translation>
    </message>
    <message>
        <source>起始地址不能大于结束地址</source>
        <translation>Start address must not exceed end address</translation>
    </message>
    <message>
        <source>网络串口的波特率由串口服务器设定，请只勾选一个波特率搜索地址</source>
        <translation>A network port&apos;s baud rate is set by its serial server. Tick only one baud rate to search addresses.</translation>
    </message>
    <message>
        <source>停止扫描</source>
        <translation>Stop scan</translation>
    </message>
    <message>
        <source>扫描完成，未找到设备</source>
        <translation>Scan done, no devices found</translation>
    </message>
    <message>
        <source>扫描完成，找到 %1 台设备</source>
        <translation>Scan done, %1 device(s) found</translation>
    </message>
    <message>
        <source>打开串口失败!</source>
        <translation>Failed to open port!</translation>
    </message>
    <message>
        <source>%1 的面板尚未提供</source>
        <translation>No panel for %1 yet</translation>
    </message>
    <message>
        <source>%1分%2秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>全部型号</source>
        <translation>All models</translation>
    </message>
    <message>
        <source>每个地址先按帧类型各探测一次，有应答才逐个型号确认。应答慢于余量的设备扫描不到，请用其型号面板的“搜索通讯参数”。</source>
        <translation>Each address is probed once per frame type first; models are tried one by one only where a type answers. Devices that answer later than the margin are not found here: use &quot;Search parameters&quot; in their model&apos;s panel.</translation>
    </message>
    <message>
        <source>正在扫描：波特率%1 地址%2，已探测%3/%4次，剩余约%5</source>
        <translation>Scanning: %1 baud, address %2; %3 of %4 probes, about %5 left</translation>
    </message>
    <message>
        <source>未识别的设备没有对应的面板</source>
        <translation>An unidentified device has no panel</translation>
    </message>
</context>
<context>
    <name>vlm::CCurveDlg</name>
    <message>
        <source>曲线</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>电池40</source>
        <translation>Battery 40</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>电池曲线图</source>
        <translation>Battery curves</translation>
    </message>
    <message>
        <source>电池体</source>
        <translation>Batteries</translation>
    </message>
    <message>
        <source>时间：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>曲线组</source>
        <translation>Curve groups</translation>
    </message>
    <message>
        <source>电池%d</source>
        <translation>Battery %d</translation>
    </message>
</context>
<context>
    <name>vlm::CEm20Dlg</name>
    <message>
        <source>请设置波特率搜索范围</source>
        <translation>Set the baud rates to search</translation>
    </message>
    <message>
        <source>CT电流比：</source>
        <translation>CT ratio:</translation>
    </message>
    <message>
        <source>电度清零</source>
        <translation>Clear energy</translation>
    </message>
    <message>
        <source>电度循环值清零</source>
        <translation>Clear rollover</translation>
    </message>
    <message>
        <source>有功电度循环值：</source>
        <translation>Active rollover:</translation>
    </message>
    <message>
        <source>无功电度循环值：</source>
        <translation>Reactive rollover:</translation>
    </message>
    <message>
        <source>版本号：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>确定清零电度???</source>
        <translation>Clear the energy?</translation>
    </message>
    <message>
        <source>确定清零电度循环值???</source>
        <translation>Clear the energy rollover?</translation>
    </message>
    <message>
        <source>停止采集</source>
        <translation>Stop acquiring</translation>
    </message>
</context>
<context>
    <name>vlm::CEm45Dlg</name>
    <message>
        <source>请设置波特率搜索范围</source>
        <translation>Set the baud rates to search</translation>
    </message>
    <message>
        <source>选择型号</source>
        <translation>Select model</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>CT电流比：</source>
        <translation>CT ratio:</translation>
    </message>
    <message>
        <source>清零电度</source>
        <translation>Clear energy</translation>
    </message>
    <message>
        <source>清零电度循环值</source>
        <translation>Clear rollover</translation>
    </message>
    <message>
        <source>有功电度循环值：</source>
        <translation>Active rollover:</translation>
    </message>
    <message>
        <source>无功电度循环值：</source>
        <translation>Reactive rollover:</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>确定清零电度???</source>
        <translation>Clear the energy?</translation>
    </message>
    <message>
        <source>确定清零电度循环值???</source>
        <translation>Clear the energy rollover?</translation>
    </message>
    <message>
        <source>停止采集</source>
        <translation>Stop acquiring</translation>
    </message>
</context>
<context>
    <name>vlm::CEm60Dlg</name>
    <message>
        <source>请设置波特率搜索范围</source>
        <translation>Set the baud rates to search</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>复位电度</source>
        <translation>Reset energy</translation>
    </message>
    <message>
        <source>八路电度循环值</source>
        <translation>8-channel energy rollover</translation>
    </message>
    <message>
        <source>第一路：</source>
        <translation>Channel 1:</translation>
    </message>
    <message>
        <source>第二路：</source>
        <translation>Channel 2:</translation>
    </message>
    <message>
        <source>第三路：</source>
        <translation>Channel 3:</translation>
    </message>
    <message>
        <source>第四路：</source>
        <translation>Channel 4:</translation>
    </message>
    <message>
        <source>第五路：</source>
        <translation>Channel 5:</translation>
    </message>
    <message>
        <source>第六路：</source>
        <translation>Channel 6:</translation>
    </message>
    <message>
        <source>第七路：</source>
        <translation>Channel 7:</translation>
    </message>
    <message>
        <source>第八路：</source>
        <translation>Channel 8:</translation>
    </message>
    <message>
        <source>读八路电度循环值</source>
        <translation>Read 8 rollovers</translation>
    </message>
    <message>
        <source>清零八路电度循环值</source>
        <translation>Clear 8 rollovers</translation>
    </message>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>确定清零八路电度循环值???</source>
        <translation>Clear the 8-channel energy rollover?</translation>
    </message>
    <message>
        <source>确定清零电度???</source>
        <translation>Clear the energy?</translation>
    </message>
    <message>
        <source>停止监测</source>
        <translation>Stop monitoring</translation>
    </message>
</context>
<context>
    <name>vlm::CEm72Dlg</name>
    <message>
        <source>请在上面设置搜索波特率范围</source>
        <translation>Set the baud rates to search above</translation>
    </message>
    <message>
        <source>电流比：</source>
        <translation>Current ratio:</translation>
    </message>
    <message>
        <source>清零电度循环值</source>
        <translation>Clear rollover</translation>
    </message>
    <message>
        <source>清零电度</source>
        <translation>Clear energy</translation>
    </message>
    <message>
        <source>有功电度循环值：</source>
        <translation>Active rollover:</translation>
    </message>
    <message>
        <source>无功电度循环值：</source>
        <translation>Reactive rollover:</translation>
    </message>
    <message>
        <source>版本号：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>采集</source>
        <translation>Acquire</translation>
    </message>
    <message>
        <source>确定修改地址???</source>
        <translation>Change the address?</translation>
    </message>
    <message>
        <source>确定修改波特率???</source>
        <translation>Change the baud rate?</translation>
    </message>
    <message>
        <source>确定修改电流比???</source>
        <translation>Change the current ratio?</translation>
    </message>
    <message>
        <source>确定清零电度循环值???</source>
        <translation>Clear the energy rollover?</translation>
    </message>
    <message>
        <source>确定清零电度???</source>
        <translation>Clear the energy?</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>vlm::CFd300Dlg</name>
    <message>
        <source>毫欧/厘米</source>
        <translation>mΩ/cm</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>A电阻率：</source>
        <translation>A resistivity:</translation>
    </message>
    <message>
        <source>B电阻率：</source>
        <translation>B resistivity:</translation>
    </message>
    <message>
        <source>年</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>月</source>
        <translation>M</translation>
    </message>
    <message>
        <source>日</source>
        <translation>D</translation>
    </message>
    <message>
        <source>时</source>
        <translation>h</translation>
    </message>
    <message>
        <source>分</source>
        <translation>min</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>时间：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>零校准</source>
        <translation>Zero calibration</translation>
    </message>
    <message>
        <source>A通道校准</source>
        <translation>Calibrate A</translation>
    </message>
    <message>
        <source>B通道校准</source>
        <translation>Calibrate B</translation>
    </message>
    <message>
        <source>监测</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>浸水点：</source>
        <translation>Leak point:</translation>
    </message>
    <message>
        <source>米</source>
        <translation>m</translation>
    </message>
    <message>
        <source>通道A：</source>
        <translation>Channel A:</translation>
    </message>
    <message>
        <source>通道B：</source>
        <translation>Channel B:</translation>
    </message>
    <message>
        <source>日志条数：</source>
        <translation>Log entries:</translation>
    </message>
    <message>
        <source>条</source>
        <translation>entries</translation>
    </message>
    <message>
        <source>读取条数</source>
        <translation>Read count</translation>
    </message>
    <message>
        <source>清除日志</source>
        <translation>Clear log</translation>
    </message>
    <message>
        <source>读取日志</source>
        <translation>Read log</translation>
    </message>
    <message>
        <source>日志编号</source>
        <translation>Log No.</translation>
    </message>
    <message>
        <source>告警时间</source>
        <translation>Alarm time</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>告警类型</source>
        <translation>Alarm type</translation>
    </message>
    <message>
        <source>浸水点(米)</source>
        <translation>Leak point (m)</translation>
    </message>
    <message>
        <source>没有发现此串口或此串口被占用!!!</source>
        <translation>Port not found or in use!</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>请先打开串口</source>
        <translation>Open the port first</translation>
    </message>
</context>
<context>
    <name>vlm::CKx310Dlg</name>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>湿度：</source>
        <translation>Humidity:</translation>
    </message>
    <message>
        <source>%RH</source>
        <translation>%RH</translation>
    </message>
    <message>
        <source>露点：</source>
        <translation>Dew point:</translation>
    </message>
    <message>
        <source>停止监测</source>
        <translation>Stop monitoring</translation>
    </message>
</context>
<context>
    <name>vlm::CKx315Dlg</name>
    <message>
        <source>串口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>打开串口失败!</source>
        <translation>Failed to open port!</translation>
    </message>
    <message>
        <source>同步时间</source>
        <translation>Sync time</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>湿度：</source>
        <translation>Humidity:</translation>
    </message>
    <message>
        <source>%RH</source>
        <translation>%RH</translation>
    </message>
    <message>
        <source>露点：</source>
        <translation>Dew point:</translation>
    </message>
    <message>
        <source>单次采集</source>
        <translation>Acquire once</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>读取记录</source>
        <translation>Read records</translation>
    </message>
    <message>
        <source>读平均值</source>
        <translation>Read averages</translation>
    </message>
    <message>
        <source>清除记录</source>
        <translation>Clear records</translation>
    </message>
    <message>
        <source>清除平均值</source>
        <translation>Clear averages</translation>
    </message>
    <message>
        <source>读取时钟</source>
        <translation>Read clock</translation>
    </message>
    <message>
        <source>记录条数：</source>
        <translation>Records:</translation>
    </message>
    <message>
        <source> 序号</source>
        <translation> No.</translation>
    </message>
    <message>
        <source> 时间</source>
        <translation> Time</translation>
    </message>
    <message>
        <source> 温度值</source>
        <translation> Temperature</translation>
    </message>
    <message>
        <source> 湿度值</source>
        <translation> Humidity</translation>
    </message>
    <message>
        <source>停止采集</source>
        <translation>Stop acquiring</translation>
    </message>
    <message>
        <source>采集周期应大于200ms</source>
        <translation>Period must be over 200 ms</translation>
    </message>
    <message>
        <source>停止读取</source>
        <translation>Stop reading</translation>
    </message>
    <message>
        <source>已读取1000/1000条，失败1000条</source>
        <translation>Read 1000/1000, 1000 failed</translation>
    </message>
    <message>
        <source>已读取%d/%d条</source>
        <translation>Read %d/%d</translation>
    </message>
    <message>
        <source>，失败%d条</source>
        <translation>, %d failed</translation>
    </message>
</context>
<context>
    <name>vlm::CKx360Dlg</name>
    <message>
        <source>读</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>温度偏移量：</source>
        <translation>Temp. offset:</translation>
    </message>
    <message>
        <source>湿度偏移量：</source>
        <translation>Humidity offset:</translation>
    </message>
    <message>
        <source>温度上限：</source>
        <translation>Temp. upper limit:</translation>
    </message>
    <message>
        <source>温度下限：</source>
        <translation>Temp. lower limit:</translation>
    </message>
    <message>
        <source>温升速率：</source>
        <translation>Rise rate:</translation>
    </message>
    <message>
        <source>湿度上限：</source>
        <translation>Humidity upper limit:</translation>
    </message>
    <message>
        <source>湿度下限：</source>
        <translation>Humidity lower limit:</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>温升速率超限</source>
        <translation>Rise rate too high</translation>
    </message>
    <message>
        <source>初始温度</source>
        <translation>Initial temp.</translation>
    </message>
    <message>
        <source>当前温度</source>
        <translation>Present temp.</translation>
    </message>
    <message>
        <source>一分钟温差</source>
        <translation>1-min temp. change</translation>
    </message>
    <message>
        <source>湿度</source>
        <translation>Humidity</translation>
    </message>
    <message>
        <source>报警状态</source>
        <translation>Alarm state</translation>
    </message>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>停止监测</source>
        <translation>Stop monitoring</translation>
    </message>
    <message>
        <source>没有发现此串口或此串口被占用!!!</source>
        <translation>Port not found or in use!</translation>
    </message>
</context>
<context>
    <name>vlm::CMultiCollectDlg</name>
    <message>
        <source>多体采集</source>
        <translation>Multi-unit acquisition</translation>
    </message>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>起始地址：</source>
        <translation>Start address:</translation>
    </message>
    <message>
        <source>模块个数：</source>
        <translation>Modules:</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>电压(V)</source>
        <translation>Voltage (V)</translation>
    </message>
    <message>
        <source>电压(v)</source>
        <translation>Voltage (v)</translation>
    </message>
    <message>
        <source>温度(℃)</source>
        <translation>Temp. (℃)</translation>
    </message>
    <message>
        <source>容量(%)</source>
        <translation>Capacity (%)</translation>
    </message>
    <message>
        <source>模块个数不能超过100!!!</source>
        <translation>No more than 100 modules!</translation>
    </message>
    <message>
        <source>停止监测</source>
        <translation>Stop monitoring</translation>
    </message>
</context>
<context>
    <name>vlm::CMz21Dlg</name>
    <message>
        <source>请选择波特率(可多选)</source>
        <translation>Choose baud rates (one or more)</translation>
    </message>
    <message>
        <source>搜索通讯参数</source>
        <translation>Search parameters</translation>
    </message>
    <message>
        <source>搜索到的参数为:波特率%d地址%d</source>
        <translation>Found: baud rate %d, address %d</translation>
    </message>
    <message>
        <source>未搜索到参数</source>
        <translation>No parameters found</translation>
    </message>
</context>
<context>
    <name>vlm::CMz44Dlg</name>
    <message>
        <source>请选择波特率范围</source>
        <translation>Choose baud rate range</translation>
    </message>
    <message>
        <source>搜索参数</source>
        <translation>Search parameters</translation>
    </message>
    <message>
        <source>参数为:波特率%d地址%d</source>
        <translation>Parameters: baud rate %d, address %d</translation>
    </message>
    <message>
        <source>未搜索到参数</source>
        <translation>No parameters found</translation>
    </message>
</context>
<context>
    <name>vlm::CNv27Dlg</name>
    <message>
        <source>单采</source>
        <translation>Acquire once</translation>
    </message>
    <message>
        <source>连采</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>全自动注册</source>
        <translation>Register all</translation>
    </message>
    <message>
        <source>单自动注册</source>
        <translation>Register one</translation>
    </message>
    <message>
        <source>通道数：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>通道号：</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>SN号</source>
        <translation>Read SN</translation>
    </message>
    <message>
        <source>手动注册</source>
        <translation>Register SN</translation>
    </message>
    <message>
        <source>开关1：</source>
        <translation>Switch 1:</translation>
    </message>
    <message>
        <source>开关2：</source>
        <translation>Switch 2:</translation>
    </message>
    <message>
        <source>开关状态</source>
        <translation>Switch state</translation>
    </message>
    <message>
        <source>PT100标定参数</source>
        <translation>PT100 calibration</translation>
    </message>
    <message>
        <source>探头号</source>
        <translation>Probe</translation>
    </message>
    <message>
        <source>温度值(℃)</source>
        <translation>Temp. (℃)</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>没有发现此串口或此串口被占用!!!</source>
        <translation>Port not found or in use!</translation>
    </message>
    <message>
        <source>探头%d</source>
        <translation>Probe %d</translation>
    </message>
</context>
<context>
    <name>vlm::CPt100CalDlg</name>
    <message>
        <source>PT100标定参数</source>
        <translation>PT100 calibration</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>通道号：</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>校正</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>电阻1标定AD值：</source>
        <translation>R1 calibration AD:</translation>
    </message>
    <message>
        <source>电阻2标定AD值：</source>
        <translation>R2 calibration AD:</translation>
    </message>
    <message>
        <source>电路零位AD值：</source>
        <translation>Circuit zero AD:</translation>
    </message>
    <message>
        <source>温度偏移量：</source>
        <translation>Temp. offset:</translation>
    </message>
    <message>
        <source>温度%d：</source>
        <translation>Temperature %d:</translation>
    </message>
    <message>
        <source>采集</source>
        <translation>Acquire</translation>
    </message>
</context>
<context>
    <name>vlm::CPx12Dlg</name>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>多体采集</source>
        <translation>Multi-unit acquisition</translation>
    </message>
    <message>
        <source>校正值：</source>
        <translation>Correction:</translation>
    </message>
    <message>
        <source>剩余容量：</source>
        <translation>Remaining capacity:</translation>
    </message>
    <message>
        <source>FULL电压：</source>
        <translation>FULL voltage:</translation>
    </message>
    <message>
        <source>STOP电压：</source>
        <translation>STOP voltage:</translation>
    </message>
    <message>
        <source>电池电压：</source>
        <translation>Battery voltage:</translation>
    </message>
    <message>
        <source>电池温度：</source>
        <translation>Battery temperature:</translation>
    </message>
</context>
<context>
    <name>vlm::CPx30Dlg</name>
    <message>
        <source>PX30</source>
        <translation>PX30</translation>
    </message>
    <message>
        <source>通讯失败!</source>
        <translation>Communication failed!</translation>
    </message>
    <message>
        <source>设置时间</source>
        <translation>Set time</translation>
    </message>
    <message>
        <source>查询曲线条数</source>
        <translation>Count curves</translation>
    </message>
    <message>
        <source>已记录N组曲线</source>
        <translation>N curve groups recorded</translation>
    </message>
    <message>
        <source>共255条曲线,255条在画</source>
        <translation>255 curves, 255 recording</translation>
    </message>
    <message>
        <source>清除曲线</source>
        <translation>Clear curves</translation>
    </message>
    <message>
        <source>AD系数</source>
        <translation>AD coefficient</translation>
    </message>
    <message>
        <source>递增</source>
        <translation>Increment</translation>
    </message>
    <message>
        <source>通道号：</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>值：</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>电流范围</source>
        <translation>Current range</translation>
    </message>
    <message>
        <source>电压范围</source>
        <translation>Voltage range</translation>
    </message>
    <message>
        <source>单次采集</source>
        <translation>Acquire once</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>取消采集</source>
        <translation>Cancel acquisition</translation>
    </message>
    <message>
        <source>打开串口失败!</source>
        <translation>Failed to open port!</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>读取第</source>
        <translation>Read group</translation>
    </message>
    <message>
        <source>组曲线数据</source>
        <translation>curve data</translation>
    </message>
    <message>
        <source>曲线组记录日期：</source>
        <translation>Group record date:</translation>
    </message>
    <message>
        <source>本组曲线共有记录点：</source>
        <translation>Points in this group:</translation>
    </message>
    <message>
        <source>个</source>
        <translation>points</translation>
    </message>
    <message>
        <source>查看第</source>
        <translation>View point</translation>
    </message>
    <message>
        <source>点电压数据</source>
        <translation>voltages</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>另存</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>曲线</source>
        <translation>Curves</translation>
    </message>
    <message>
        <source>数据点记录时间</source>
        <translation>Data point record</translation>
    </message>
    <message>
        <source> 通讯失败!</source>
        <translation> Communication failed!</translation>
    </message>
    <message>
        <source>是否真的清除所有曲线数据?</source>
        <translation>Really clear all curve data?</translation>
    </message>
    <message>
        <source>提示!</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>清除失败!</source>
        <translation>Clearing failed!</translation>
    </message>
    <message>
        <source>停止读取</source>
        <translation>Stop reading</translation>
    </message>
    <message>
        <source>读数据错误</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>无曲线数据</source>
        <translation>No curve data</translation>
    </message>
    <message>
        <source>无该条曲线数据</source>
        <translation>No data for this curve</translation>
    </message>
    <message>
        <source>打开通信端口失败</source>
        <translation>Failed to open port</translation>
    </message>
    <message>
        <source>Data Files (*.bin)</source>
        <translation>Data Files (*.bin)</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>vlm::CTrafficMonitorDlg</name>
    <message>
        <source>通讯监视</source>
        <translation>Traffic monitor</translation>
    </message>
    <message>
        <source>全部端口</source>
        <translation>All ports</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>%1 条</source>
        <translation>%1 entries</translation>
    </message>
    <message>
        <source>，漏记 %1 条</source>
        <translation>, %1 missed</translation>
    </message>
    <message>
        <source>无法写入文件 %1</source>
        <translation>Cannot write file %1</translation>
    </message>
    <message>
        <source>保存通讯记录</source>
        <translation>Save traffic log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>成功</source>
        <translation>good</translation>
    </message>
    <message>
        <source>检验错</source>
        <translation>wrong check</translation>
    </message>
    <message>
        <source>应答不全</source>
        <translation>short</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>silent</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>wrong reply</translation>
    </message>
    <message>
        <source>迟到</source>
        <translation>late</translation>
    </message>
</context>
<context>
    <name>vlm::CVr40Dlg</name>
    <message>
        <source>设置通讯参数</source>
        <translation>Communication settings</translation>
    </message>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>型号与版本：</source>
        <translation>Model and version:</translation>
    </message>
    <message>
        <source>来电自启</source>
        <translation>Auto restart</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>状态：</source>
        <translation>State:</translation>
    </message>
    <message>
        <source>读取与下载控制器</source>
        <translation>Controller backup/restore</translation>
    </message>
    <message>
        <source>读取到文件</source>
        <translation>Read to file</translation>
    </message>
    <message>
        <source>写入控制器</source>
        <translation>Write to controller</translation>
    </message>
    <message>
        <source>学习与遥控</source>
        <translation>Learn and remote</translation>
    </message>
    <message>
        <source>发码</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>学习</source>
        <translation>Learn</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>开机</source>
        <translation>On</translation>
    </message>
    <message>
        <source>空调模式</source>
        <translation>A/C mode</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>温度选择：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>请选择开启或关闭!</source>
        <translation>Choose on or off!</translation>
    </message>
</context>
<context>
    <name>vlm::CVr40nDlg</name>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>版本号：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>空调1</source>
        <translation>A/C 1</translation>
    </message>
    <message>
        <source>空调2</source>
        <translation>A/C 2</translation>
    </message>
    <message>
        <source>空调状态</source>
        <translation>A/C state</translation>
    </message>
    <message>
        <source>空调2状态：自动30℃</source>
        <translation>A/C 2 state: Auto 30℃</translation>
    </message>
    <message>
        <source>来电自启</source>
        <translation>Auto restart</translation>
    </message>
</context>
<context>
    <name>vlm::CVr40nxDlg</name>
    <message>
        <source>空调1</source>
        <translation>A/C 1</translation>
    </message>
    <message>
        <source>空调2</source>
        <translation>A/C 2</translation>
    </message>
    <message>
        <source>空调状态</source>
        <translation>A/C state</translation>
    </message>
    <message>
        <source>空调2状态：</source>
        <translation>A/C 2 state: </translation>
    </message>
    <message>
        <source>自动30℃</source>
        <translation>Auto 30℃</translation>
    </message>
    <message>
        <source>开始监测</source>
        <translation>Start monitoring</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>空调1电流：</source>
        <translation>A/C 1 current:</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>空调2电流：</source>
        <translation>A/C 2 current:</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>填写整数值范围(0-255)</source>
        <translation>Integer 0-255</translation>
    </message>
    <message>
        <source>脉冲控制</source>
        <translation>Pulse control</translation>
    </message>
    <message>
        <source>电平控制</source>
        <translation>Level control</translation>
    </message>
    <message>
        <source>脉冲方式：</source>
        <translation>Pulse mode:</translation>
    </message>
    <message>
        <source>1闭合 2闭合</source>
        <translation>1 closed 2 closed</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>产品版本号：</source>
        <translation>Product version:</translation>
    </message>
    <message>
        <source>继电器状态：</source>
        <translation>Relay state:</translation>
    </message>
</context>
<context>
    <name>vlm::CVr90Dlg</name>
    <message>
        <source>设置上限</source>
        <translation>Set upper limit</translation>
    </message>
    <message>
        <source>设置下限</source>
        <translation>Set lower limit</translation>
    </message>
    <message>
        <source>通道：</source>
        <translation>Channel:</translation>
    </message>
    <message>
        <source>设置值：</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>运行时间清零</source>
        <translation>Clear run time</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设备：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>空调倒换时间：</source>
        <translation>A/C changeover time:</translation>
    </message>
    <message>
        <source>空调1</source>
        <translation>A/C 1</translation>
    </message>
    <message>
        <source>空调2</source>
        <translation>A/C 2</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>空调：</source>
        <translation>A/C:</translation>
    </message>
    <message>
        <source>模式：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>温度：</source>
        <translation>Temperature:</translation>
    </message>
    <message>
        <source>关</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>开</source>
        <translation>On</translation>
    </message>
    <message>
        <source>控制方式：</source>
        <translation>Control method:</translation>
    </message>
    <message>
        <source>开关：</source>
        <translation>Switch:</translation>
    </message>
    <message>
        <source>远端(手动)</source>
        <translation>Remote (manual)</translation>
    </message>
    <message>
        <source>底端(自动)</source>
        <translation>Local (auto)</translation>
    </message>
    <message>
        <source>告警复位</source>
        <translation>Reset alarms</translation>
    </message>
    <message>
        <source>底远端控制：</source>
        <translation>Local/remote:</translation>
    </message>
    <message>
        <source>风扇控制：</source>
        <translation>Fan control:</translation>
    </message>
    <message>
        <source>读取日志</source>
        <translation>Read log</translation>
    </message>
    <message>
        <source>日志编号：</source>
        <translation>Log No.:</translation>
    </message>
    <message>
        <source>日志数量：</source>
        <translation>Log count:</translation>
    </message>
    <message>
        <source>已读取256/256条，失败256条</source>
        <translation>Read 256/256, 256 failed</translation>
    </message>
    <message>
        <source>日志编号</source>
        <translation>Log No.</translation>
    </message>
    <message>
        <source>开启时间</source>
        <translation>On time</translation>
    </message>
    <message>
        <source>设备名称</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>关闭时间</source>
        <translation>Off time</translation>
    </message>
    <message>
        <source>已停止读取</source>
        <translation>Reading stopped</translation>
    </message>
    <message>
        <source>停止读取</source>
        <translation>Stop reading</translation>
    </message>
    <message>
        <source>已读取%d/%d条</source>
        <translation>Read %d/%d</translation>
    </message>
    <message>
        <source>，失败%d条</source>
        <translation>, %d failed</translation>
    </message>
</context>
<context>
    <name>vlm::DevicePanel</name>
    <message>
        <source>请设置波特率搜索范围</source>
        <translation>Set the baud rates to search</translation>
    </message>
    <message>
        <source>搜索通讯参数</source>
        <translation>Search parameters</translation>
    </message>
    <message>
        <source>搜索到的参数为:波特率%d地址%d</source>
        <translation>Found: baud rate %d, address %d</translation>
    </message>
    <message>
        <source>未搜索到通讯参数</source>
        <translation>No parameters found</translation>
    </message>
    <message>
        <source>串口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>地址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>Search result</translation>
    </message>
    <message>
        <source>搜索到的参数为:波特率115200地址255</source>
        <translation>Found: baud rate 115200, address 255</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>采集周期：</source>
        <translation>Period:</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>成功：</source>
        <translation>OK:</translation>
    </message>
    <message>
        <source>次</source>
        <translation>times</translation>
    </message>
    <message>
        <source>失败：</source>
        <translation>Failed:</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>网络串口的波特率由串口服务器设定，请只勾选一个波特率搜索地址</source>
        <translation>A network port&apos;s baud rate is set by its serial server. Tick only one baud rate to search addresses.</translation>
    </message>
    <message>
        <source>停止搜索</source>
        <translation>Stop search</translation>
    </message>
    <message>
        <source>剩余约%d分%02d秒</source>
        <translation>About %d min %02d s left</translation>
    </message>
    <message>
        <source>已经停止搜索参数</source>
        <translation>Search stopped</translation>
    </message>
    <message>
        <source>未搜索到参数,请检查接线!!!</source>
        <translation>No parameters found. Check the wiring!</translation>
    </message>
    <message>
        <source>产品参数为：波特率%d地址%d</source>
        <translation>Device parameters: baud rate %d, address %d</translation>
    </message>
    <message>
        <source>字节间隔：</source>
        <translation>Reply gap:</translation>
    </message>
</context>
<context>
    <name>vlm::FactoryGate</name>
    <message>
        <source>操作成功!</source>
        <translation>Operation OK.</translation>
    </message>
    <message>
        <source>用户模式</source>
        <translation>User mode</translation>
    </message>
    <message>
        <source>工厂模式</source>
        <translation>Factory mode</translation>
    </message>
</context>
<context>
    <name>vlm::MeterPanel</name>
    <message>
        <source>搜索通讯参数</source>
        <translation>Search parameters</translation>
    </message>
    <message>
        <source>正在搜索波特率%d地址%d</source>
        <translation>Searching baud rate %d, address %d</translation>
    </message>
    <message>
        <source>搜索到的参数为:波特率%d地址%d</source>
        <translation>Found: baud rate %d, address %d</translation>
    </message>
    <message>
        <source>未搜索到通讯参数</source>
        <translation>No parameters found</translation>
    </message>
    <message>
        <source>：5</source>
        <translation>:5</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>工厂模式</source>
        <translation>Factory mode</translation>
    </message>
    <message>
        <source>上锁</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>解锁</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibrate</translation>
    </message>
    <message>
        <source>没有发现此串口或此串口被占用!!!</source>
        <translation>Port not found or in use!</translation>
    </message>
</context>
<context>
    <name>vlm::SwitchPanel</name>
    <message>
        <source>单采</source>
        <translation>Acquire once</translation>
    </message>
    <message>
        <source>连采</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>vlm::TrendDlg</name>
    <message>
        <source>趋势 - %1</source>
        <translation>Trend - %1</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>趋势_%1</source>
        <translation>Trend_%1</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
</context>
<context>
    <name>vlmctl</name>
    <message>
        <source>产品参数为：波特率%d地址%d</source>
        <translation>Device parameters: baud rate %d, address %d</translation>
    </message>
    <message>
        <source>未搜索到参数,请检查接线!!!</source>
        <translation>No parameters found. Check the wiring!</translation>
    </message>
    <message>
        <source>已经停止搜索参数</source>
        <translation>Search stopped</translation>
    </message>
    <message>
        <source>%1 需要一个整数</source>
        <translation>%1 needs a number</translation>
    </message>
    <message>
        <source>%1 需要一个小数</source>
        <translation>%1 needs a decimal number</translation>
    </message>
    <message>
        <source>%1 需要以下之一：%2</source>
        <translation>%1 needs one of %2</translation>
    </message>
    <message>
        <source>%1 需要一个文件名</source>
        <translation>%1 needs a file name</translation>
    </message>
    <message>
        <source>%1 需要一个值</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>%1 必须是以下之一：%2</source>
        <translation>%1 must be one of %2</translation>
    </message>
    <message>
        <source>未知型号 %1（见 vlmctl models）</source>
        <translation>unknown model %1 (see vlmctl models)</translation>
    </message>
    <message>
        <source>%1 不带参数</source>
        <translation>%1 takes no arguments</translation>
    </message>
    <message>
        <source>需要 --port</source>
        <translation>--port is needed</translation>
    </message>
    <message>
        <source>--rates 需要一串波特率</source>
        <translation>--rates needs a list of rates</translation>
    </message>
    <message>
        <source>--models 需要一串型号</source>
        <translation>--models needs a list of model words</translation>
    </message>
    <message>
        <source>tcp:// 线路的波特率在串口服务器上设置：只用一个波特率（--rates B）</source>
        <translation>a tcp:// line has its rate set on the device server: use one rate (--rates B)</translation>
    </message>
    <message>
        <source>%1 的范围是%2..%3</source>
        <translation>%1 must be %2..%3</translation>
    </message>
    <message>
        <source>%1 重复出现</source>
        <translation>%1 given twice</translation>
    </message>
    <message>
        <source>--lang 需要 en 或 zh</source>
        <translation>--lang needs en or zh</translation>
    </message>
    <message>
        <source>未知选项 %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>%1 带1个参数</source>
        <translation>%1 takes 1 argument</translation>
    </message>
    <message>
        <source>%1 带%2个参数</source>
        <translation>%1 takes %2 arguments</translation>
    </message>
    <message>
        <source>%1 带%2或%3个参数</source>
        <translation>%1 takes %2 or %3 arguments</translation>
    </message>
    <message>
        <source>%1 处理文件，不带 --port</source>
        <translation>%1 works on files and takes no --port</translation>
    </message>
    <message>
        <source>%1 没有 %2</source>
        <translation>%1 has no %2</translation>
    </message>
    <message>
        <source>%1 需要 %2</source>
        <translation>%1 needs %2</translation>
    </message>
    <message>
        <source>scan 只带 --rates、--models、--from、--to 和 --margin</source>
        <translation>scan takes --rates, --models, --from, --to and --margin only</translation>
    </message>
    <message>
        <source>%1 没有可用于扫描的搜索</source>
        <translation>%1 has no search to scan with</translation>
    </message>
    <message>
        <source>--from 不能大于 --to</source>
        <translation>--from must not be above --to</translation>
    </message>
    <message>
        <source>--models、--from、--to 和 --margin 只用于 scan</source>
        <translation>--models, --from, --to and --margin are for scan only</translation>
    </message>
    <message>
        <source>需要型号和命令（见 vlmctl --help）</source>
        <translation>a model and a verb are needed (see vlmctl --help)</translation>
    </message>
    <message>
        <source>%1 需要一个命令（见 vlmctl %1 --help）</source>
        <translation>%1 needs a verb (see vlmctl %1 --help)</translation>
    </message>
    <message>
        <source>%1 没有命令 %2</source>
        <translation>%1 has no verb %2</translation>
    </message>
</context>
</TS>
