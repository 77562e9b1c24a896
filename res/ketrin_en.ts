<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>As9102</name>
    <message>
        <source>%1; corrections in force: %2</source>
        <translation>%1; corrections in force: %2</translation>
    </message>
    <message>
        <source>not measured</source>
        <translation>not measured</translation>
    </message>
    <message>
        <source>The AS9102 forms &quot;%1&quot; could not be put in place.</source>
        <translation>The AS9102 forms &quot;%1&quot; could not be put in place.</translation>
    </message>
</context>
<context>
    <name>Board</name>
    <message>
        <source>The inspector&apos;s name is missing.</source>
        <translation>The inspector&apos;s name is missing.</translation>
    </message>
    <message>
        <source>Choose Accepted or Rejected.</source>
        <translation>Choose Accepted or Rejected.</translation>
    </message>
    <message>
        <source>The board has %1 NG results: it can be Accepted only with a comment.</source>
        <translation>The board has %1 NG results: it can be Accepted only with a comment.</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>Inspector</source>
        <translation>Inspector</translation>
    </message>
    <message>
        <source>Approver</source>
        <translation>Approver</translation>
    </message>
    <message>
        <source>This board is not signed as %1: the roles it needs are %2.</source>
        <translation>This board is not signed as %1: the roles it needs are %2.</translation>
    </message>
    <message>
        <source>This board is signed as %1 already.</source>
        <translation>This board is signed as %1 already.</translation>
    </message>
    <message>
        <source>%1 measured this board and cannot sign it as inspector.</source>
        <translation>%1 measured this board and cannot sign it as inspector.</translation>
    </message>
</context>
<context>
    <name>BoardTally</name>
    <message>
        <source>%1/%2 measured, %3 NG</source>
        <translation>%1/%2 measured, %3 NG</translation>
    </message>
</context>
<context>
    <name>BoardTracker</name>
    <message>
        <source>No board has been saved yet: a board is signed off after Save Data or Next board.</source>
        <translation>No board has been saved yet: a board is signed off after Save Data or Next board.</translation>
    </message>
</context>
<context>
    <name>CFirstArticleDlg</name>
    <message>
        <source>First article</source>
        <translation>First article</translation>
    </message>
    <message>
        <source>not said</source>
        <translation>not said</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Full</translation>
    </message>
    <message>
        <source>Partial</source>
        <translation>Partial</translation>
    </message>
    <message>
        <source>FAI:</source>
        <translation>FAI:</translation>
    </message>
</context>
<context>
    <name>CGageDlg</name>
    <message>
        <source>Gage study</source>
        <translation>Gage study</translation>
    </message>
    <message>
        <source>A study of the measuring system; its values in no row&apos;s unit.</source>
        <translation>A study of the measuring system; its values in no row&apos;s unit.</translation>
    </message>
    <message>
        <source>A study of the measuring system on %1 (%2)</source>
        <translation>A study of the measuring system on %1 (%2)</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Study</source>
        <translation>Study</translation>
    </message>
    <message>
        <source>names apart by commas, e.g. Ann, Bob, Carl</source>
        <translation>names apart by commas, e.g. Ann, Bob, Carl</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Parts</source>
        <translation>Parts</translation>
    </message>
    <message>
        <source>Operators</source>
        <translation>Operators</translation>
    </message>
    <message>
        <source>Trials</source>
        <translation>Trials</translation>
    </message>
    <message>
        <source>Start: draw the order</source>
        <translation>Start: draw the order</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>Trial</source>
        <translation>Trial</translation>
    </message>
    <message>
        <source>Part</source>
        <translation>Part</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>The study needs a name.</source>
        <translation>The study needs a name.</translation>
    </message>
    <message>
        <source>The study is complete: %1 values. The supervisor&apos;s page /gage shows its figures.</source>
        <translation>The study is complete: %1 values. The supervisor&apos;s page /gage shows its figures.</translation>
    </message>
    <message>
        <source>Step %1 of %2: %3 measures part %4 (trial %5)</source>
        <translation>Step %1 of %2: %3 measures part %4 (trial %5)</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a number: type the value in %2.</source>
        <translation>&apos;%1&apos; is not a number: type the value in %2.</translation>
    </message>
    <message>
        <source>the study&apos;s unit</source>
        <translation>the study&apos;s unit</translation>
    </message>
</context>
<context>
    <name>CImportDlg</name>
    <message>
        <source>Placement files (*.pos *.csv *.txt *.mnt *.mnb);;All files (*)</source>
        <translation>Placement files (*.pos *.csv *.txt *.mnt *.mnb);;All files (*)</translation>
    </message>
    <message>
        <source>Import CAD</source>
        <translation>Import CAD</translation>
    </message>
    <message>
        <source>Both sides</source>
        <translation>Both sides</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Found from the file</source>
        <translation>Found from the file</translation>
    </message>
    <message>
        <source>Given mirrored (negated)</source>
        <translation>Given mirrored (negated)</translation>
    </message>
    <message>
        <source>Given as seen from the top</source>
        <translation>Given as seen from the top</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Placement file(s):</source>
        <translation>Placement file(s):</translation>
    </message>
    <message>
        <source>BOM (optional):</source>
        <translation>BOM (optional):</translation>
    </message>
    <message>
        <source>Side:</source>
        <translation>Side:</translation>
    </message>
    <message>
        <source>Bottom side X:</source>
        <translation>Bottom side X:</translation>
    </message>
    <message>
        <source>Workbook to write:</source>
        <translation>Workbook to write:</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; exists already. Replace it?</source>
        <translation>The workbook &quot;%1&quot; exists already. Replace it?</translation>
    </message>
    <message>
        <source>Placement files</source>
        <translation>Placement files</translation>
    </message>
    <message>
        <source>BOM</source>
        <translation>BOM</translation>
    </message>
    <message>
        <source>BOM files (*.csv *.txt *.xml *.tsv);;All files (*)</source>
        <translation>BOM files (*.csv *.txt *.xml *.tsv);;All files (*)</translation>
    </message>
    <message>
        <source>Workbook to write</source>
        <translation>Workbook to write</translation>
    </message>
    <message>
        <source>Excel workbook (*.xlsx)</source>
        <translation>Excel workbook (*.xlsx)</translation>
    </message>
    <message>
        <source>Excel 97 workbook (*.xls)</source>
        <translation>Excel 97 workbook (*.xls)</translation>
    </message>
    <message>
        <source>OpenDocument spreadsheet (*.ods)</source>
        <translation>OpenDocument spreadsheet (*.ods)</translation>
    </message>
    <message>
        <source>Board design (optional):</source>
        <translation>Board design (optional):</translation>
    </message>
    <message>
        <source>Board design</source>
        <translation>Board design</translation>
    </message>
    <message>
        <source>Board designs (*.kicad_pcb *.xml *.cvg);;All files (*)</source>
        <translation>Board designs (*.kicad_pcb *.xml *.cvg);;All files (*)</translation>
    </message>
    <message>
        <source>Test condition columns (Function, Frequency, Level, Bias, Secondary)</source>
        <translation>Test condition columns (Function, Frequency, Level, Bias, Secondary)</translation>
    </message>
    <message>
        <source>Visual checks (polarity, presence, parts not fitted) as rows with a Check column</source>
        <translation>Visual checks (polarity, presence, parts not fitted) as rows with a Check column</translation>
    </message>
</context>
<context>
    <name>CInspectionDlg</name>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>打开comm!</source>
        <translation>Serial port opened!</translation>
    </message>
    <message>
        <source>打开COM1失败!</source>
        <translation>Could not open COM1!</translation>
    </message>
    <message>
        <source>写串口失败!</source>
        <translation>Could not write to the serial port!</translation>
    </message>
    <message>
        <source>Excel文档(*.xls)</source>
        <translation>Excel documents (*.xls)</translation>
    </message>
    <message>
        <source>Excel 工作簿(*.xlsx)</source>
        <translation>Excel workbooks (*.xlsx)</translation>
    </message>
    <message>
        <source>OpenDocument 电子表格(*.ods)</source>
        <translation>OpenDocument spreadsheets (*.ods)</translation>
    </message>
    <message>
        <source>所有文件(*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>The measured values are not saved yet! Save them now?</source>
        <translation>The measured values are not saved yet! Save them now?</translation>
    </message>
    <message>
        <source>Please Open the Data File!</source>
        <translation>Please Open the Data File!</translation>
    </message>
    <message>
        <source>Not found %1!</source>
        <translation>Not found %1!</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>%1 results measured on %2 belong to an older version of the file %3. They were not restored and stay in the journal %4.</source>
        <translation>%1 results measured on %2 belong to an older version of the file %3. They were not restored and stay in the journal %4.</translation>
    </message>
    <message>
        <source>%1 results measured on %2 were not saved. Restore them?</source>
        <translation>%1 results measured on %2 were not saved. Restore them?</translation>
    </message>
    <message>
        <source>%1 (row %2)</source>
        <translation>%1 (row %2)</translation>
    </message>
    <message>
        <source>%1 results were not restored, because that row of the workbook holds another location now: %2</source>
        <translation>%1 results were not restored, because that row of the workbook holds another location now: %2</translation>
    </message>
    <message>
        <source>Report...</source>
        <translation>Report...</translation>
    </message>
    <message>
        <source>Save map image...</source>
        <translation>Save map image...</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>PDF documents (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
        <source>The inspection report &quot;%1&quot; could not be written: %2</source>
        <translation>The inspection report &quot;%1&quot; could not be written: %2</translation>
    </message>
    <message>
        <source>Save map image</source>
        <translation>Save map image</translation>
    </message>
    <message>
        <source>PNG images (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>The map image &quot;%1&quot; could not be written: %2</source>
        <translation>The map image &quot;%1&quot; could not be written: %2</translation>
    </message>
    <message>
        <source>Server status...</source>
        <translation>Server status...</translation>
    </message>
    <message>
        <source>%1 results only in memory</source>
        <translation>%1 results only in memory</translation>
    </message>
    <message>
        <source>Read meter  F5</source>
        <translation>Read meter  F5</translation>
    </message>
    <message>
        <source>Meter settings...</source>
        <translation>Meter settings...</translation>
    </message>
    <message>
        <source>Import CAD...</source>
        <translation>Import CAD...</translation>
    </message>
    <message>
        <source>The component workbook is written.</source>
        <translation>The component workbook is written.</translation>
    </message>
    <message>
        <source>
Written: %1 (%2 components)</source>
        <translation>
Written: %1 (%2 components)</translation>
    </message>
    <message>
        <source>There is not enough memory to complete this action.
The values entered so far are kept: save them now.</source>
        <translation>There is not enough memory to complete this action.
The values entered so far are kept: save them now.</translation>
    </message>
    <message>
        <source>This action could not be completed: %1
The values entered so far are kept: save them now.</source>
        <translation>This action could not be completed: %1
The values entered so far are kept: save them now.</translation>
    </message>
    <message>
        <source>%1 fields of the workbook hold more than %2 characters: they are loaded cut to %2.</source>
        <translation>%1 fields of the workbook hold more than %2 characters: they are loaded cut to %2.</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; (row %3)</source>
        <translation>%1 &quot;%2&quot; (row %3)</translation>
    </message>
    <message>
        <source>%1 results were not restored, because their values are not taken as measured values: %2</source>
        <translation>%1 results were not restored, because their values are not taken as measured values: %2</translation>
    </message>
    <message>
        <source>The workbook&apos;s sheet &quot;%1&quot; could not be read: %2
The map shows the components alone.</source>
        <translation>The workbook&apos;s sheet &quot;%1&quot; could not be read: %2
The map shows the components alone.</translation>
    </message>
    <message>
        <source>The workbook&apos;s sheet &quot;%1&quot; is no board drawing: its first row is not &quot;%2&quot;. The map shows the components alone.</source>
        <translation>The workbook&apos;s sheet &quot;%1&quot; is no board drawing: its first row is not &quot;%2&quot;. The map shows the components alone.</translation>
    </message>
    <message>
        <source>%1 rows of the workbook&apos;s sheet &quot;%2&quot; are no primitive of a board drawing; the map leaves them out.</source>
        <translation>%1 rows of the workbook&apos;s sheet &quot;%2&quot; are no primitive of a board drawing; the map leaves them out.</translation>
    </message>
    <message>
        <source>Workbooks (*.xls *.xlsx *.ods)</source>
        <translation>Workbooks (*.xls *.xlsx *.ods)</translation>
    </message>
    <message>
        <source>Saved as %1</source>
        <translation>Saved as %1</translation>
    </message>
    <message>
        <source>Correction...</source>
        <translation>Correction...</translation>
    </message>
    <message>
        <source>No row of this workbook has test conditions: there is nothing to correct.</source>
        <translation>No row of this workbook has test conditions: there is nothing to correct.</translation>
    </message>
    <message>
        <source>Open/short correction recorded at %1.</source>
        <translation>Open/short correction recorded at %1.</translation>
    </message>
    <message>
        <source>The correction was stopped; the frequencies not corrected are still due.</source>
        <translation>The correction was stopped; the frequencies not corrected are still due.</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>scan or Ctrl+B</source>
        <translation>scan or Ctrl+B</translation>
    </message>
    <message>
        <source>Next board</source>
        <translation>Next board</translation>
    </message>
    <message>
        <source>Save Data, then empty the values for the next board (Ctrl+N)</source>
        <translation>Save Data, then empty the values for the next board (Ctrl+N)</translation>
    </message>
    <message>
        <source>Board...</source>
        <translation>Board...</translation>
    </message>
    <message>
        <source>Sign off...</source>
        <translation>Sign off...</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a board serial (board/serial_pattern is %2).</source>
        <translation>&quot;%1&quot; is not a board serial (board/serial_pattern is %2).</translation>
    </message>
    <message>
        <source>Board %1: open the component list first, then give the board&apos;s serial.</source>
        <translation>Board %1: open the component list first, then give the board&apos;s serial.</translation>
    </message>
    <message>
        <source>Board %1 was measured at %2. Measure it again?</source>
        <translation>Board %1 was measured at %2. Measure it again?</translation>
    </message>
    <message>
        <source>No board has been saved yet: a board is signed off after Save Data or Next board.</source>
        <translation>No board has been saved yet: a board is signed off after Save Data or Next board.</translation>
    </message>
    <message>
        <source>Operator:</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>NO READING</source>
        <translation>NO READING</translation>
    </message>
    <message>
        <source>No board</source>
        <translation>No board</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>(no serial)</source>
        <translation>(no serial)</translation>
    </message>
    <message>
        <source>%1 of %2 components of board %3 are not measured. Save it as incomplete?</source>
        <translation>%1 of %2 components of board %3 are not measured. Save it as incomplete?</translation>
    </message>
    <message>
        <source>Board %1 is not measured again: still measuring board %2.</source>
        <translation>Board %1 is not measured again: still measuring board %2.</translation>
    </message>
    <message>
        <source>Board %1 is not measured again: no board.</source>
        <translation>Board %1 is not measured again: no board.</translation>
    </message>
    <message>
        <source>Board %1 has %2 unsaved values. Save board %1 and start board %3?</source>
        <translation>Board %1 has %2 unsaved values. Save board %1 and start board %3?</translation>
    </message>
    <message>
        <source>&amp;Save as incomplete</source>
        <translation>&amp;Save as incomplete</translation>
    </message>
    <message>
        <source>&amp;Go on measuring</source>
        <translation>&amp;Go on measuring</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>&amp;Keep measuring</source>
        <translation>&amp;Keep measuring</translation>
    </message>
    <message>
        <source>&amp;Discard the values</source>
        <translation>&amp;Discard the values</translation>
    </message>
    <message>
        <source>no board</source>
        <translation>no board</translation>
    </message>
    <message>
        <source>&amp;Discard</source>
        <translation>&amp;Discard</translation>
    </message>
    <message>
        <source>The settings file holds CFX settings that are not allowed; their defaults are used instead: %1.</source>
        <translation>The settings file holds CFX settings that are not allowed; their defaults are used instead: %1.</translation>
    </message>
    <message>
        <source>The results server %1 has not been reached for %2 s.</source>
        <translation>The results server %1 has not been reached for %2 s.</translation>
    </message>
    <message>
        <source>The MES refuses board %1: %2
Nothing is recorded on it.</source>
        <translation>The MES refuses board %1: %2
Nothing is recorded on it.</translation>
    </message>
    <message>
        <source>The MES did not validate board %1 (%2). The board is not started: cfx/validate_when_silent is refuse.</source>
        <translation>The MES did not validate board %1 (%2). The board is not started: cfx/validate_when_silent is refuse.</translation>
    </message>
    <message>
        <source>Board %1 was started without the MES&apos;s answer (%2).</source>
        <translation>Board %1 was started without the MES&apos;s answer (%2).</translation>
    </message>
    <message>
        <source>MES: not validated (%1); started as cfx/validate_when_silent allows</source>
        <translation>MES: not validated (%1); started as cfx/validate_when_silent allows</translation>
    </message>
    <message>
        <source>Gage study...</source>
        <translation>Gage study...</translation>
    </message>
    <message>
        <source>The settings file holds board or sign-off settings that are not allowed; their defaults are used instead: %1.</source>
        <translation>The settings file holds board or sign-off settings that are not allowed; their defaults are used instead: %1.</translation>
    </message>
    <message>
        <source>First article...</source>
        <translation>First article...</translation>
    </message>
    <message>
        <source>Board %1 has values entered after its save: Save Data first, then sign it.</source>
        <translation>Board %1 has values entered after its save: Save Data first, then sign it.</translation>
    </message>
    <message>
        <source>without a serial</source>
        <translation>without a serial</translation>
    </message>
    <message>
        <source>Board %1 has every signature it needs.</source>
        <translation>Board %1 has every signature it needs.</translation>
    </message>
    <message>
        <source>Open the component list first: the first-article record is kept with it.</source>
        <translation>Open the component list first: the first-article record is kept with it.</translation>
    </message>
    <message>
        <source>reversed</source>
        <translation>reversed</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>fitted but should not be</source>
        <translation>fitted but should not be</translation>
    </message>
    <message>
        <source>wrong marking</source>
        <translation>wrong marking</translation>
    </message>
    <message>
        <source>damaged</source>
        <translation>damaged</translation>
    </message>
    <message>
        <source>other: text</source>
        <translation>other: text</translation>
    </message>
    <message>
        <source>value and polarity</source>
        <translation>value and polarity</translation>
    </message>
    <message>
        <source>polarity</source>
        <translation>polarity</translation>
    </message>
    <message>
        <source>presence</source>
        <translation>presence</translation>
    </message>
    <message>
        <source>must not be fitted</source>
        <translation>must not be fitted</translation>
    </message>
    <message>
        <source>marking</source>
        <translation>marking</translation>
    </message>
    <message>
        <source>Why is %1 NG?</source>
        <translation>Why is %1 NG?</translation>
    </message>
    <message>
        <source>What is wrong with %1?</source>
        <translation>What is wrong with %1?</translation>
    </message>
    <message>
        <source>The camera could not be started (%1): %2</source>
        <translation>The camera could not be started (%1): %2</translation>
    </message>
    <message>
        <source>marking &quot;%1&quot;</source>
        <translation>marking &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Click the middle of %1 in the picture</source>
        <translation>Click the middle of %1 in the picture</translation>
    </message>
</context>
<context>
    <name>COriginDlg</name>
    <message>
        <source>请输入一个整数。</source>
        <translation>Please enter an integer.</translation>
    </message>
    <message>
        <source>请输入一个在 %1 和 %2 之间的整数。</source>
        <translation>Please enter an integer between %1 and %2.</translation>
    </message>
</context>
<context>
    <name>CSignOffDlg</name>
    <message>
        <source>Sign off</source>
        <translation>Sign off</translation>
    </message>
    <message>
        <source>Board %1, attempt %2: %3 NG</source>
        <translation>Board %1, attempt %2: %3 NG</translation>
    </message>
    <message>
        <source>without a serial</source>
        <translation>without a serial</translation>
    </message>
    <message>
        <source>Accepted</source>
        <translation>Accepted</translation>
    </message>
    <message>
        <source>Rejected</source>
        <translation>Rejected</translation>
    </message>
    <message>
        <source>Decision:</source>
        <translation>Decision:</translation>
    </message>
    <message>
        <source>Comment:</source>
        <translation>Comment:</translation>
    </message>
    <message>
        <source>Result: %1 (%2 of %3 measured)</source>
        <translation>Result: %1 (%2 of %3 measured)</translation>
    </message>
    <message>
        <source>%1: %2, %3, %4</source>
        <translation>%1: %2, %3, %4</translation>
    </message>
    <message>
        <source>Signed: %1</source>
        <translation>Signed: %1</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>Measured</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>not measured</source>
        <translation>not measured</translation>
    </message>
    <message>
        <source>Sign as:</source>
        <translation>Sign as:</translation>
    </message>
    <message>
        <source>Account:</source>
        <translation>Account:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>This board has every signature it needs.</source>
        <translation>This board has every signature it needs.</translation>
    </message>
    <message>
        <source>No account can be checked here.</source>
        <translation>No account can be checked here.</translation>
    </message>
</context>
<context>
    <name>CVisualPanel</name>
    <message>
        <source>No camera</source>
        <translation>No camera</translation>
    </message>
    <message>
        <source>Line up the camera</source>
        <translation>Line up the camera</translation>
    </message>
    <message>
        <source>No camera: %1</source>
        <translation>No camera: %1</translation>
    </message>
    <message>
        <source>No drawing of %1</source>
        <translation>No drawing of %1</translation>
    </message>
    <message>
        <source>%1: %2. Y or Enter: OK, N: NG</source>
        <translation>%1: %2. Y or Enter: OK, N: NG</translation>
    </message>
</context>
<context>
    <name>CadImportText</name>
    <message>
        <source>not fitted</source>
        <translation>not fitted</translation>
    </message>
    <message>
        <source>fiducial</source>
        <translation>fiducial</translation>
    </message>
    <message>
        <source>hole</source>
        <translation>hole</translation>
    </message>
    <message>
        <source>test point</source>
        <translation>test point</translation>
    </message>
    <message>
        <source>other part kind</source>
        <translation>other part kind</translation>
    </message>
    <message>
        <source>value not understood</source>
        <translation>value not understood</translation>
    </message>
    <message>
        <source>BOM %1</source>
        <translation>BOM %1</translation>
    </message>
    <message>
        <source>Every bottom-side X is at or left of 0 and every top-side X at or right of it: the bottom side&apos;s X is taken as mirrored in the file and turned back.</source>
        <translation>Every bottom-side X is at or left of 0 and every top-side X at or right of it: the bottom side&apos;s X is taken as mirrored in the file and turned back.</translation>
    </message>
    <message>
        <source>Placement file: %1 (%2, %3), %4 parts</source>
        <translation>Placement file: %1 (%2, %3), %4 parts</translation>
    </message>
    <message>
        <source>BOM: %1 (%2, %3), %4 references</source>
        <translation>BOM: %1 (%2, %3), %4 references</translation>
    </message>
    <message>
        <source>Measurable components: %1 (resistors %2, capacitors %3, inductors %4)</source>
        <translation>Measurable components: %1 (resistors %2, capacitors %3, inductors %4)</translation>
    </message>
    <message>
        <source>Skipped: %1</source>
        <translation>Skipped: %1</translation>
    </message>
    <message>
        <source>  %1 (%2): %3</source>
        <translation>  %1 (%2): %3</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>Left out, on the other side: %1</source>
        <translation>Left out, on the other side: %1</translation>
    </message>
    <message>
        <source>BOM differences: %1</source>
        <translation>BOM differences: %1</translation>
    </message>
    <message>
        <source>  %1: &quot;%2&quot; in the placement file, &quot;%3&quot; in the BOM; the BOM&apos;s value is used</source>
        <translation>  %1: &quot;%2&quot; in the placement file, &quot;%3&quot; in the BOM; the BOM&apos;s value is used</translation>
    </message>
    <message>
        <source>  %1: only in the placement file</source>
        <translation>  %1: only in the placement file</translation>
    </message>
    <message>
        <source>  %1: only in the BOM</source>
        <translation>  %1: only in the BOM</translation>
    </message>
    <message>
        <source>Warnings: %1</source>
        <translation>Warnings: %1</translation>
    </message>
    <message>
        <source>Shifted onto the map by X %1 mm, Y %2 mm</source>
        <translation>Shifted onto the map by X %1 mm, Y %2 mm</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>the line does not fit the columns of the header on line %1 (%2)</source>
        <translation>the line does not fit the columns of the header on line %1 (%2)</translation>
    </message>
    <message>
        <source>the X position &quot;%1&quot; of %2 is not a position on a board (a number of mm, mil or inches)</source>
        <translation>the X position &quot;%1&quot; of %2 is not a position on a board (a number of mm, mil or inches)</translation>
    </message>
    <message>
        <source>the Y position &quot;%1&quot; of %2 is not a position on a board (a number of mm, mil or inches)</source>
        <translation>the Y position &quot;%1&quot; of %2 is not a position on a board (a number of mm, mil or inches)</translation>
    </message>
    <message>
        <source>the rotation &quot;%1&quot; of %2 is not an angle; 0 is used</source>
        <translation>the rotation &quot;%1&quot; of %2 is not an angle; 0 is used</translation>
    </message>
    <message>
        <source>the side &quot;%1&quot; of %2 is neither top nor bottom</source>
        <translation>the side &quot;%1&quot; of %2 is neither top nor bottom</translation>
    </message>
    <message>
        <source>%1 appears again; the first, on line %2, is used</source>
        <translation>%1 appears again; the first, on line %2, is used</translation>
    </message>
    <message>
        <source>%1 appears again with the value &quot;%2&quot;; the first, &quot;%3&quot; on line %4, is used</source>
        <translation>%1 appears again with the value &quot;%2&quot;; the first, &quot;%3&quot; on line %4, is used</translation>
    </message>
    <message>
        <source>the position of %1 is not a number that can be read</source>
        <translation>the position of %1 is not a number that can be read</translation>
    </message>
    <message>
        <source>%1 appears again; the first is used</source>
        <translation>%1 appears again; the first is used</translation>
    </message>
    <message>
        <source>line %1: the XML is not well formed (%2)</source>
        <translation>line %1: the XML is not well formed (%2)</translation>
    </message>
    <message>
        <source>the XML holds no &lt;comp&gt; components with a reference</source>
        <translation>the XML holds no &lt;comp&gt; components with a reference</translation>
    </message>
    <message>
        <source>KiCad .pos</source>
        <translation>KiCad .pos</translation>
    </message>
    <message>
        <source>KiCad -pos.csv</source>
        <translation>KiCad -pos.csv</translation>
    </message>
    <message>
        <source>Altium Pick Place</source>
        <translation>Altium Pick Place</translation>
    </message>
    <message>
        <source>EasyEDA pick-and-place</source>
        <translation>EasyEDA pick-and-place</translation>
    </message>
    <message>
        <source>JLCPCB CPL</source>
        <translation>JLCPCB CPL</translation>
    </message>
    <message>
        <source>Eagle partlist</source>
        <translation>Eagle partlist</translation>
    </message>
    <message>
        <source>Eagle .mnt/.mnb</source>
        <translation>Eagle .mnt/.mnb</translation>
    </message>
    <message>
        <source>placement table</source>
        <translation>placement table</translation>
    </message>
    <message>
        <source>KiCad BOM CSV</source>
        <translation>KiCad BOM CSV</translation>
    </message>
    <message>
        <source>KiCad python BOM</source>
        <translation>KiCad python BOM</translation>
    </message>
    <message>
        <source>KiBoM</source>
        <translation>KiBoM</translation>
    </message>
    <message>
        <source>KiCad XML BOM</source>
        <translation>KiCad XML BOM</translation>
    </message>
    <message>
        <source>EasyEDA BOM</source>
        <translation>EasyEDA BOM</translation>
    </message>
    <message>
        <source>JLCPCB BOM</source>
        <translation>JLCPCB BOM</translation>
    </message>
    <message>
        <source>Eagle partlist BOM</source>
        <translation>Eagle partlist BOM</translation>
    </message>
    <message>
        <source>BOM table</source>
        <translation>BOM table</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>it is empty</translation>
    </message>
    <message>
        <source>no header line naming a reference column (Ref, Designator, Reference, Part) with X and Y columns (PosX, Mid X, Center-X, Position) or a value column (Val, Value, Comment) was found</source>
        <translation>no header line naming a reference column (Ref, Designator, Reference, Part) with X and Y columns (PosX, Mid X, Center-X, Position) or a value column (Val, Value, Comment) was found</translation>
    </message>
    <message>
        <source>it lists no components</source>
        <translation>it lists no components</translation>
    </message>
    <message>
        <source>The placement file &quot;%1&quot; cannot be read: %2</source>
        <translation>The placement file &quot;%1&quot; cannot be read: %2</translation>
    </message>
    <message>
        <source>The BOM &quot;%1&quot; cannot be read: %2</source>
        <translation>The BOM &quot;%1&quot; cannot be read: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot;, %2.</source>
        <translation>&quot;%1&quot;, %2.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a placement file: %2. Expected a KiCad .pos or -pos.csv, an Altium Pick Place .txt or .csv, an EasyEDA or JLCPCB CPL, an Eagle partlist or .mnt/.mnb.</source>
        <translation>&quot;%1&quot; is not a placement file: %2. Expected a KiCad .pos or -pos.csv, an Altium Pick Place .txt or .csv, an EasyEDA or JLCPCB CPL, an Eagle partlist or .mnt/.mnb.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a BOM: %2. Expected a KiCad BOM CSV or XML BOM, a KiBoM or python BOM CSV, an EasyEDA or JLCPCB BOM.</source>
        <translation>&quot;%1&quot; is not a BOM: %2. Expected a KiCad BOM CSV or XML BOM, a KiBoM or python BOM CSV, an EasyEDA or JLCPCB BOM.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a bill of materials (%2), not a placement file: it has no X and Y columns.</source>
        <translation>&quot;%1&quot; is a bill of materials (%2), not a placement file: it has no X and Y columns.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a placement file (%2), not a BOM.</source>
        <translation>&quot;%1&quot; is a placement file (%2), not a BOM.</translation>
    </message>
    <message>
        <source>No placement file was named.</source>
        <translation>No placement file was named.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is empty: it adds no components.</source>
        <translation>&quot;%1&quot; is empty: it adds no components.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 of &quot;%2&quot; is in an earlier placement file too; the first is used.</source>
        <translation>%1 of &quot;%2&quot; is in an earlier placement file too; the first is used.</translation>
    </message>
    <message>
        <source>The placement files &quot;%1&quot; are all empty.</source>
        <translation>The placement files &quot;%1&quot; are all empty.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; gives no measurable component (a resistor, capacitor or inductor with a value that can be read); nothing is written.</source>
        <translation>&quot;%1&quot; gives no measurable component (a resistor, capacitor or inductor with a value that can be read); nothing is written.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; gives no measurable component on the top side (a resistor, capacitor or inductor with a value that can be read); nothing is written.</source>
        <translation>&quot;%1&quot; gives no measurable component on the top side (a resistor, capacitor or inductor with a value that can be read); nothing is written.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; gives no measurable component on the bottom side (a resistor, capacitor or inductor with a value that can be read); nothing is written.</source>
        <translation>&quot;%1&quot; gives no measurable component on the bottom side (a resistor, capacitor or inductor with a value that can be read); nothing is written.</translation>
    </message>
    <message>
        <source>Written: %1 (%2 components)</source>
        <translation>Written: %1 (%2 components)</translation>
    </message>
    <message>
        <source>The setting import/%1 = &quot;%2&quot; is not a number from 0 to below %3; %4 is used.</source>
        <translation>The setting import/%1 = &quot;%2&quot; is not a number from 0 to below %3; %4 is used.</translation>
    </message>
    <message>
        <source>No workbook to write was named.</source>
        <translation>No workbook to write was named.</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; must end in .xls, .xlsx or .ods: its extension names its format.</source>
        <translation>The workbook &quot;%1&quot; must end in .xls, .xlsx or .ods: its extension names its format.</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; cannot be written: the folder &quot;%2&quot; does not exist.</source>
        <translation>The workbook &quot;%1&quot; cannot be written: the folder &quot;%2&quot; does not exist.</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; cannot be written: it is a folder.</source>
        <translation>The workbook &quot;%1&quot; cannot be written: it is a folder.</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; exists already; it is kept (--force replaces it).</source>
        <translation>The workbook &quot;%1&quot; exists already; it is kept (--force replaces it).</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; cannot be written: %2</source>
        <translation>The workbook &quot;%1&quot; cannot be written: %2</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; could not be put in place: %2</source>
        <translation>The workbook &quot;%1&quot; could not be put in place: %2</translation>
    </message>
    <message>
        <source>  and %1 more (Show Details lists them all)</source>
        <translation>  and %1 more (Show Details lists them all)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; (%2) lists no components: nothing is written.</source>
        <translation>&quot;%1&quot; (%2) lists no components: nothing is written.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; (%2) lists no components: it adds none.</source>
        <translation>&quot;%1&quot; (%2) lists no components: it adds none.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not the BOM of this board: the BOM shares %2 of %3 references with the placement file; nothing is written.</source>
        <translation>&quot;%1&quot; is not the BOM of this board: the BOM shares %2 of %3 references with the placement file; nothing is written.</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>it is neither a KiCad board (.kicad_pcb) nor an IPC-2581 file</source>
        <translation>it is neither a KiCad board (.kicad_pcb) nor an IPC-2581 file</translation>
    </message>
    <message>
        <source>IPC-2581 revision %1</source>
        <translation>IPC-2581 revision %1</translation>
    </message>
    <message>
        <source>KiCad %1 board (%2)</source>
        <translation>KiCad %1 board (%2)</translation>
    </message>
    <message>
        <source>The board design and the placement file have no reference in common: the drawing is placed by the design&apos;s own origin.</source>
        <translation>The board design and the placement file have no reference in common: the drawing is placed by the design&apos;s own origin.</translation>
    </message>
    <message>
        <source>%1 of the %2 footprints found in the placement file are more than %3 mm from where it puts them: %4</source>
        <translation>%1 of the %2 footprints found in the placement file are more than %3 mm from where it puts them: %4</translation>
    </message>
    <message>
        <source>The board design &quot;%1&quot; cannot be read: %2</source>
        <translation>The board design &quot;%1&quot; cannot be read: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a board design: %2. Expected a KiCad board (.kicad_pcb) or an IPC-2581 file (.xml, .cvg).</source>
        <translation>&quot;%1&quot; is not a board design: %2. Expected a KiCad board (.kicad_pcb) or an IPC-2581 file (.xml, .cvg).</translation>
    </message>
    <message>
        <source>Board drawing: %1 (%2), %3 footprints, %4 primitives; %5 footprints found in the placement file</source>
        <translation>Board drawing: %1 (%2), %3 footprints, %4 primitives; %5 footprints found in the placement file</translation>
    </message>
    <message>
        <source>line %1: the elements nest deeper than %2</source>
        <translation>line %1: the elements nest deeper than %2</translation>
    </message>
    <message>
        <source>it has more than one root element</source>
        <translation>it has more than one root element</translation>
    </message>
    <message>
        <source>it is of IPC-2581 revision &quot;%1&quot;; revisions B and C are read</source>
        <translation>it is of IPC-2581 revision &quot;%1&quot;; revisions B and C are read</translation>
    </message>
    <message>
        <source>it has no Ecad/CadData: the board itself is not in it</source>
        <translation>it has no Ecad/CadData: the board itself is not in it</translation>
    </message>
    <message>
        <source>its units &quot;%1&quot; are not known</source>
        <translation>its units &quot;%1&quot; are not known</translation>
    </message>
    <message>
        <source>its CAD data has no Step: the board itself is not in it</source>
        <translation>its CAD data has no Step: the board itself is not in it</translation>
    </message>
    <message>
        <source>its step &quot;%1&quot; has neither a profile nor a component</source>
        <translation>its step &quot;%1&quot; has neither a profile nor a component</translation>
    </message>
    <message>
        <source>%1 pins of a shape that is not drawn (user shapes) are left out.</source>
        <translation>%1 pins of a shape that is not drawn (user shapes) are left out.</translation>
    </message>
    <message>
        <source>%1 components name a package the file lacks; they are drawn by their place only.</source>
        <translation>%1 components name a package the file lacks; they are drawn by their place only.</translation>
    </message>
    <message>
        <source>its root element is &quot;%1&quot;, not &quot;IPC-2581&quot;</source>
        <translation>its root element is &quot;%1&quot;, not &quot;IPC-2581&quot;</translation>
    </message>
    <message>
        <source>it does not start with &quot;(&quot;</source>
        <translation>it does not start with &quot;(&quot;</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>line %1</translation>
    </message>
    <message>
        <source>%1: the lists nest deeper than %2</source>
        <translation>%1: the lists nest deeper than %2</translation>
    </message>
    <message>
        <source>%1: the file ends inside a list</source>
        <translation>%1: the file ends inside a list</translation>
    </message>
    <message>
        <source>%1: a quoted text does not end</source>
        <translation>%1: a quoted text does not end</translation>
    </message>
    <message>
        <source>its first list is &quot;%1&quot;, not a KiCad board&apos;s &quot;kicad_pcb&quot;</source>
        <translation>its first list is &quot;%1&quot;, not a KiCad board&apos;s &quot;kicad_pcb&quot;</translation>
    </message>
    <message>
        <source>The board is of a KiCad older than 5 (version %1): its footprints are read as KiCad 5 writes them.</source>
        <translation>The board is of a KiCad older than 5 (version %1): its footprints are read as KiCad 5 writes them.</translation>
    </message>
    <message>
        <source>the board has neither an outline on Edge.Cuts nor a footprint with pads</source>
        <translation>the board has neither an outline on Edge.Cuts nor a footprint with pads</translation>
    </message>
    <message>
        <source>The board has no outline on Edge.Cuts.</source>
        <translation>The board has no outline on Edge.Cuts.</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; cannot be written: its sheets would have %2 rows, and an .xls sheet holds %3; write an .xlsx or .ods workbook instead.</source>
        <translation>The workbook &quot;%1&quot; cannot be written: its sheets would have %2 rows, and an .xls sheet holds %3; write an .xlsx or .ods workbook instead.</translation>
    </message>
    <message>
        <source>%1 has no position and rotation: a line holds the name, x, y, the rotation, then value and package</source>
        <translation>%1 has no position and rotation: a line holds the name, x, y, the rotation, then value and package</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; would need %2 rows (%3 components and the header), but a sheet of this format holds at most %4 rows. Nothing is written: name an .ods or .xlsx workbook instead, which hold up to 1,048,576 rows.</source>
        <translation>The workbook &quot;%1&quot; would need %2 rows (%3 components and the header), but a sheet of this format holds at most %4 rows. Nothing is written: name an .ods or .xlsx workbook instead, which hold up to 1,048,576 rows.</translation>
    </message>
    <message>
        <source>is not a finite number</source>
        <translation>is not a finite number</translation>
    </message>
    <message>
        <source>is too large for a board</source>
        <translation>is too large for a board</translation>
    </message>
    <message>
        <source>line %1: %2=&quot;%3&quot; of &lt;%4&gt; %5</source>
        <translation>line %1: %2=&quot;%3&quot; of &lt;%4&gt; %5</translation>
    </message>
    <message>
        <source>line %1: &quot;%2&quot; in (%3 ...) %4</source>
        <translation>line %1: &quot;%2&quot; in (%3 ...) %4</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not the BOM of this board: only %2 of the %3 resistors, capacitors and inductors that both it and the placement file give a value have the same value; nothing is written.</source>
        <translation>&quot;%1&quot; is not the BOM of this board: only %2 of the %3 resistors, capacitors and inductors that both it and the placement file give a value have the same value; nothing is written.</translation>
    </message>
    <message>
        <source>result</source>
        <translation>result</translation>
    </message>
</context>
<context>
    <name>CfxPublisher</name>
    <message>
        <source>No CFX message can be sent: %1
The messages are kept on this station.</source>
        <translation>No CFX message can be sent: %1
The messages are kept on this station.</translation>
    </message>
    <message>
        <source> - CFX: %1 waiting</source>
        <translation> - CFX: %1 waiting</translation>
    </message>
    <message>
        <source>The CFX broker %1 does not accept this station&apos;s messages: %2
They are kept on this station and sent when the broker accepts them.</source>
        <translation>The CFX broker %1 does not accept this station&apos;s messages: %2
They are kept on this station and sent when the broker accepts them.</translation>
    </message>
    <message>
        <source>The CFX broker %1 rejected a message. It stays in this station&apos;s journal, marked as rejected, and is not sent again; the messages after it go on.</source>
        <translation>The CFX broker %1 rejected a message. It stays in this station&apos;s journal, marked as rejected, and is not sent again; the messages after it go on.</translation>
    </message>
    <message>
        <source>no connection to the CFX broker</source>
        <translation>no connection to the CFX broker</translation>
    </message>
    <message>
        <source>no answer within %1 ms</source>
        <translation>no answer within %1 ms</translation>
    </message>
</context>
<context>
    <name>CfxSettingsText</name>
    <message>
        <source>The CFX broker &quot;%1&quot; cannot be used: give it as amqp://host:5672 or amqps://host:5671.</source>
        <translation>The CFX broker &quot;%1&quot; cannot be used: give it as amqp://host:5672 or amqps://host:5671.</translation>
    </message>
    <message>
        <source>The password in the CFX broker setting is not used: put it in the file that cfx/password_file names, or in KETRIN_CFX_PASSWORD.</source>
        <translation>The password in the CFX broker setting is not used: put it in the file that cfx/password_file names, or in KETRIN_CFX_PASSWORD.</translation>
    </message>
    <message>
        <source>The CFX password file %1 cannot be read: %2</source>
        <translation>The CFX password file %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>The CFX password file %1 is not a regular file.</source>
        <translation>The CFX password file %1 is not a regular file.</translation>
    </message>
    <message>
        <source>The CFX password file %1 is refused: it must belong to this user and be readable by its owner alone (chmod 600).</source>
        <translation>The CFX password file %1 is refused: it must belong to this user and be readable by its owner alone (chmod 600).</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Checks the values of the components fitted to a circuit board.</source>
        <translation>Checks the values of the components fitted to a circuit board.</translation>
    </message>
    <message>
        <source>The component list (.xls, .xlsx or .ods) to open at start.</source>
        <translation>The component list (.xls, .xlsx or .ods) to open at start.</translation>
    </message>
    <message>
        <source>Only one workbook can be opened; &quot;%1&quot; is one too many.</source>
        <translation>Only one workbook can be opened; &quot;%1&quot; is one too many.</translation>
    </message>
    <message>
        <source>The workbook &quot;%1&quot; does not exist.</source>
        <translation>The workbook &quot;%1&quot; does not exist.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a file.</source>
        <translation>&quot;%1&quot; is not a file.</translation>
    </message>
    <message>
        <source>Builds a component workbook from this placement file (KiCad, Altium, EasyEDA, Eagle, JLCPCB) without a window; given again, the files are joined (top and bottom).</source>
        <translation>Builds a component workbook from this placement file (KiCad, Altium, EasyEDA, Eagle, JLCPCB) without a window; given again, the files are joined (top and bottom).</translation>
    </message>
    <message>
        <source>With --import: the bill of materials; its values win.</source>
        <translation>With --import: the bill of materials; its values win.</translation>
    </message>
    <message>
        <source>With --import: only the top or the bottom side.</source>
        <translation>With --import: only the top or the bottom side.</translation>
    </message>
    <message>
        <source>With --import: the workbook to write (.xls, .xlsx or .ods).</source>
        <translation>With --import: the workbook to write (.xls, .xlsx or .ods).</translation>
    </message>
    <message>
        <source>With --import: replace an existing workbook.</source>
        <translation>With --import: replace an existing workbook.</translation>
    </message>
    <message>
        <source>--import writes a workbook and opens none; &quot;%1&quot; is one too many.</source>
        <translation>--import writes a workbook and opens none; &quot;%1&quot; is one too many.</translation>
    </message>
    <message>
        <source>--side takes top or bottom, not &quot;%1&quot;.</source>
        <translation>--side takes top or bottom, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>--%1 goes with --import.</source>
        <translation>--%1 goes with --import.</translation>
    </message>
    <message>
        <source>With --import: the board design (KiCad .kicad_pcb or IPC-2581) whose drawing the map shows.</source>
        <translation>With --import: the board design (KiCad .kicad_pcb or IPC-2581) whose drawing the map shows.</translation>
    </message>
    <message>
        <source>With --import: leave out the test condition columns.</source>
        <translation>With --import: leave out the test condition columns.</translation>
    </message>
    <message>
        <source>With --import: the part number of the first article (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the part number of the first article (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: the part name (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the part name (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: the part revision (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the part revision (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: the drawing number (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the drawing number (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: the drawing revision (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the drawing revision (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: the BOM revision (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the BOM revision (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: the customer (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the customer (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: the lot or work order (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: the lot or work order (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: a full or a partial first article inspection (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: a full or a partial first article inspection (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: why a partial inspection is partial (the workbook&apos;s sheet FAI).</source>
        <translation>With --import: why a partial inspection is partial (the workbook&apos;s sheet FAI).</translation>
    </message>
    <message>
        <source>With --import: write the measured rows only, without the parts looked at and the Check column.</source>
        <translation>With --import: write the measured rows only, without the parts looked at and the Check column.</translation>
    </message>
</context>
<context>
    <name>ComponentListModel</name>
    <message>
        <source>No.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Loc.</source>
        <translation>Loc.</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>std value</source>
        <translation>std value</translation>
    </message>
    <message>
        <source>min value</source>
        <translation>min value</translation>
    </message>
    <message>
        <source>max value</source>
        <translation>max value</translation>
    </message>
    <message>
        <source>unit</source>
        <translation>unit</translation>
    </message>
    <message>
        <source>act. value</source>
        <translation>act. value</translation>
    </message>
</context>
<context>
    <name>FaiRecord</name>
    <message>
        <source>The FAI is &quot;full&quot; or &quot;partial&quot;, not &quot;%1&quot;.</source>
        <translation>The FAI is &quot;full&quot; or &quot;partial&quot;, not &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>A partial FAI needs its reason.</source>
        <translation>A partial FAI needs its reason.</translation>
    </message>
</context>
<context>
    <name>GageText</name>
    <message>
        <source>The operator %1 is named twice.</source>
        <translation>The operator %1 is named twice.</translation>
    </message>
    <message>
        <source>A gage study needs 2 to %1 operators, their names apart by commas.</source>
        <translation>A gage study needs 2 to %1 operators, their names apart by commas.</translation>
    </message>
</context>
<context>
    <name>HttpFrontText</name>
    <message>
        <source>The request&apos;s head is too large.</source>
        <translation>The request&apos;s head is too large.</translation>
    </message>
    <message>
        <source>This is not a request the supervisor understands.</source>
        <translation>This is not a request the supervisor understands.</translation>
    </message>
    <message>
        <source>No page of the supervisor takes a body.</source>
        <translation>No page of the supervisor takes a body.</translation>
    </message>
    <message>
        <source>The request did not arrive whole in time.</source>
        <translation>The request did not arrive whole in time.</translation>
    </message>
</context>
<context>
    <name>IDD_ABOUT</name>
    <message>
        <source>关于 Ketrin</source>
        <translation>About Ketrin</translation>
    </message>
    <message>
        <source>Ketrin 1.0 版</source>
        <translation>Ketrin version 1.0</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>IDD_INSPECTION</name>
    <message>
        <source>Open  File</source>
        <translation>Open  File</translation>
    </message>
    <message>
        <source>Connect LCR</source>
        <translation>Connect LCR</translation>
    </message>
    <message>
        <source>Save Data</source>
        <translation>Save Data</translation>
    </message>
    <message>
        <source>Clear Data</source>
        <translation>Clear Data</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Atc.Value</source>
        <translation>Atc.Value</translation>
    </message>
    <message>
        <source>Standard Value</source>
        <translation>Standard Value</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Origin setting</source>
        <translation>Origin setting</translation>
    </message>
    <message>
        <source>Ketrin</source>
        <translation>Ketrin</translation>
    </message>
</context>
<context>
    <name>IDD_ORIGIN</name>
    <message>
        <source>对话</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>X offset</source>
        <translation>X offset</translation>
    </message>
    <message>
        <source>Y offset</source>
        <translation>Y offset</translation>
    </message>
</context>
<context>
    <name>InspectionReport</name>
    <message>
        <source>Page %1 of %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>not measured</source>
        <translation>not measured</translation>
    </message>
    <message>
        <source>Inspection report</source>
        <translation>Inspection report</translation>
    </message>
    <message>
        <source>Workbook: %1</source>
        <translation>Workbook: %1</translation>
    </message>
    <message>
        <source>Saved workbook: %1</source>
        <translation>Saved workbook: %1</translation>
    </message>
    <message>
        <source>Date: %1</source>
        <translation>Date: %1</translation>
    </message>
    <message>
        <source>Station: %1</source>
        <translation>Station: %1</translation>
    </message>
    <message>
        <source>Components: %1</source>
        <translation>Components: %1</translation>
    </message>
    <message>
        <source>Measured: %1</source>
        <translation>Measured: %1</translation>
    </message>
    <message>
        <source>Not measured: %1</source>
        <translation>Not measured: %1</translation>
    </message>
    <message>
        <source>OK: %1</source>
        <translation>OK: %1</translation>
    </message>
    <message>
        <source>NG: %1</source>
        <translation>NG: %1</translation>
    </message>
    <message>
        <source>Yield: -</source>
        <translation>Yield: -</translation>
    </message>
    <message>
        <source>Yield: %1%</source>
        <translation>Yield: %1%</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Measured</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>No component is NG.</source>
        <translation>No component is NG.</translation>
    </message>
    <message>
        <source>The table is empty.</source>
        <translation>The table is empty.</translation>
    </message>
    <message>
        <source>the PDF could not be started</source>
        <translation>the PDF could not be started</translation>
    </message>
    <message>
        <source>Function</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Secondary</source>
        <translation>Secondary</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>NG</source>
        <translation>NG</translation>
    </message>
    <message>
        <source>Board: %1</source>
        <translation>Board: %1</translation>
    </message>
    <message>
        <source>Attempt: %1</source>
        <translation>Attempt: %1</translation>
    </message>
    <message>
        <source>Operator: %1</source>
        <translation>Operator: %1</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Side</translation>
    </message>
    <message>
        <source>Tol. %</source>
        <translation>Tol. %</translation>
    </message>
    <message>
        <source>Dev. %</source>
        <translation>Dev. %</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Values the workbook refused: %1</source>
        <translation>Values the workbook refused: %1</translation>
    </message>
    <message>
        <source>Result: %1</source>
        <translation>Result: %1</translation>
    </message>
    <message>
        <source>Record %1</source>
        <translation>Record %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Instrument: %1</source>
        <translation>Instrument: %1</translation>
    </message>
    <message>
        <source>Corrections in force: %1</source>
        <translation>Corrections in force: %1</translation>
    </message>
    <message>
        <source>Refused by the workbook: %1 values. The workbook did not take them (a protected sheet): they are in the journal but in no saved workbook, and neither in the figures above nor in the table of the components; &quot;Values the workbook refused&quot; lists them.</source>
        <translation>Refused by the workbook: %1 values. The workbook did not take them (a protected sheet): they are in the journal but in no saved workbook, and neither in the figures above nor in the table of the components; &quot;Values the workbook refused&quot; lists them.</translation>
    </message>
    <message>
        <source>Top side</source>
        <translation>Top side</translation>
    </message>
    <message>
        <source>Bottom side, seen from below</source>
        <translation>Bottom side, seen from below</translation>
    </message>
    <message>
        <source>Limits</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Bias</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>Components: %1, NG first: %2</source>
        <translation>Components: %1, NG first: %2</translation>
    </message>
    <message>
        <source>Sign-off</source>
        <translation>Sign-off</translation>
    </message>
    <message>
        <source>Signatures</source>
        <translation>Signatures</translation>
    </message>
    <message>
        <source>The board is not signed yet.</source>
        <translation>The board is not signed yet.</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Role</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Decision</source>
        <translation>Decision</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Signatures: %1</source>
        <translation>Signatures: %1</translation>
    </message>
    <message>
        <source>Polarity checked: %1</source>
        <translation>Polarity checked: %1</translation>
    </message>
    <message>
        <source>Presence checked: %1</source>
        <translation>Presence checked: %1</translation>
    </message>
    <message>
        <source>Checked not fitted: %1</source>
        <translation>Checked not fitted: %1</translation>
    </message>
    <message>
        <source>Marking checked: %1</source>
        <translation>Marking checked: %1</translation>
    </message>
    <message>
        <source>NG values&apos; pictures: %1</source>
        <translation>NG values&apos; pictures: %1</translation>
    </message>
</context>
<context>
    <name>InspectionRun</name>
    <message>
        <source>No workbook is open: the value %1 is not entered.</source>
        <translation>No workbook is open: the value %1 is not entered.</translation>
    </message>
    <message>
        <source>The row of %1 holds another component now: the value %2 is not entered.</source>
        <translation>The row of %1 holds another component now: the value %2 is not entered.</translation>
    </message>
    <message>
        <source>The spreadsheet application had stopped and could not take the workbook &quot;%1&quot; again: %2
The table keeps every value.</source>
        <translation>The spreadsheet application had stopped and could not take the workbook &quot;%1&quot; again: %2
The table keeps every value.</translation>
    </message>
    <message>
        <source>The spreadsheet application had stopped and was started again! The workbook is open again with every value entered.</source>
        <translation>The spreadsheet application had stopped and was started again! The workbook is open again with every value entered.</translation>
    </message>
    <message>
        <source>Scan the board&apos;s serial first (or type it: Board..., Ctrl+B). Nothing was recorded.</source>
        <translation>Scan the board&apos;s serial first (or type it: Board..., Ctrl+B). Nothing was recorded.</translation>
    </message>
    <message>
        <source>%1
The value is kept in the journal but is not in the workbook, and no save will hold it.</source>
        <translation>%1
The value is kept in the journal but is not in the workbook, and no save will hold it.</translation>
    </message>
    <message>
        <source>Board %1, attempt %2, is signed: its values cannot be entered again. Scan its serial again to measure it as a new attempt. The value %3 is not entered.</source>
        <translation>Board %1, attempt %2, is signed: its values cannot be entered again. Scan its serial again to measure it as a new attempt. The value %3 is not entered.</translation>
    </message>
    <message>
        <source>without a serial</source>
        <translation>without a serial</translation>
    </message>
    <message>
        <source>A picture could not be kept: %1</source>
        <translation>A picture could not be kept: %1</translation>
    </message>
    <message>
        <source>%1 is measured, not looked at: its verdict comes from its value.</source>
        <translation>%1 is measured, not looked at: its verdict comes from its value.</translation>
    </message>
    <message>
        <source>%1 is looked at, not measured: Y or Enter records OK, N records NG.</source>
        <translation>%1 is looked at, not measured: Y or Enter records OK, N records NG.</translation>
    </message>
    <message>
        <source>The picture %1 could not be put beside the saved workbook.</source>
        <translation>The picture %1 could not be put beside the saved workbook.</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>the folder %1 cannot be made</translation>
    </message>
    <message>
        <source>the check found it damaged</source>
        <translation>the check found it damaged</translation>
    </message>
    <message>
        <source>it was made by a newer version of Ketrin</source>
        <translation>it was made by a newer version of Ketrin</translation>
    </message>
    <message>
        <source>%1, and it cannot be set aside</source>
        <translation>%1, and it cannot be set aside</translation>
    </message>
    <message>
        <source>The journal %1 is damaged (%2). It was set aside as %3 and a new journal was started.</source>
        <translation>The journal %1 is damaged (%2). It was set aside as %3 and a new journal was started.</translation>
    </message>
    <message>
        <source>its tables do not take the journal&apos;s statements</source>
        <translation>its tables do not take the journal&apos;s statements</translation>
    </message>
    <message>
        <source>The journal %1 is on a network file system (%2). Two stations on one journal can damage it: keep it on a local disk of this station.</source>
        <translation>The journal %1 is on a network file system (%2). Two stations on one journal can damage it: keep it on a local disk of this station.</translation>
    </message>
    <message>
        <source>The journal %1 was deleted or moved away while Ketrin was running. A new journal was started there with every result of this run.</source>
        <translation>The journal %1 was deleted or moved away while Ketrin was running. A new journal was started there with every result of this run.</translation>
    </message>
    <message>
        <source>an unsaved result</source>
        <translation>an unsaved result</translation>
    </message>
    <message>
        <source>%1 unsaved results</source>
        <translation>%1 unsaved results</translation>
    </message>
    <message>
        <source> It holds %1 of a run that ended without saving: they stay there until its disk has room, and are offered when their workbook is opened then.</source>
        <translation> It holds %1 of a run that ended without saving: they stay there until its disk has room, and are offered when their workbook is opened then.</translation>
    </message>
    <message>
        <source> It holds %1 of a run that ended without saving: they stay there until it can be written, and are offered when their workbook is opened then.</source>
        <translation> It holds %1 of a run that ended without saving: they stay there until it can be written, and are offered when their workbook is opened then.</translation>
    </message>
    <message>
        <source>The journal %1 cannot be written: %2.%3 Ketrin goes on; the results of this run are kept in memory and go into the journal as soon as it can be written again.</source>
        <translation>The journal %1 cannot be written: %2.%3 Ketrin goes on; the results of this run are kept in memory and go into the journal as soon as it can be written again.</translation>
    </message>
</context>
<context>
    <name>LanguageChoice</name>
    <message>
        <source>KETRIN_LANG=%1 is neither zh nor en; the desktop&apos;s language decides.</source>
        <translation>KETRIN_LANG=%1 is neither zh nor en; the desktop&apos;s language decides.</translation>
    </message>
    <message>
        <source>ketrin: The English texts (ketrin_en.qm) were not found in %1; the original texts are shown.</source>
        <translation>ketrin: The English texts (ketrin_en.qm) were not found in %1; the original texts are shown.</translation>
    </message>
</context>
<context>
    <name>MapOverlay</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>NG</source>
        <translation>NG</translation>
    </message>
    <message>
        <source>not measured</source>
        <translation>not measured</translation>
    </message>
    <message>
        <source>current</source>
        <translation>current</translation>
    </message>
    <message>
        <source>not in the list</source>
        <translation>not in the list</translation>
    </message>
    <message>
        <source>Both</source>
        <translation>Both</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>The side shown (F6); the bottom alone is drawn as seen from below</source>
        <translation>The side shown (F6); the bottom alone is drawn as seen from below</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Fit</translation>
    </message>
    <message>
        <source>Zoom and move the map so that the whole board fills it (F7)</source>
        <translation>Zoom and move the map so that the whole board fills it (F7)</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>Move the map to show the current component when it is outside</source>
        <translation>Move the map to show the current component when it is outside</translation>
    </message>
</context>
<context>
    <name>MeterController</name>
    <message>
        <source>The settings file holds meter settings that are not allowed; their defaults are used instead: %1.</source>
        <translation>The settings file holds meter settings that are not allowed; their defaults are used instead: %1.</translation>
    </message>
    <message>
        <source>Another row became current while the meter was read: no value is entered.</source>
        <translation>Another row became current while the meter was read: no value is entered.</translation>
    </message>
    <message>
        <source>The test conditions of %1 cannot be read: %2. No value is taken.</source>
        <translation>The test conditions of %1 cannot be read: %2. No value is taken.</translation>
    </message>
    <message>
        <source>The Function %1 of %2 does not measure %3. No value is taken.</source>
        <translation>The Function %1 of %2 does not measure %3. No value is taken.</translation>
    </message>
    <message>
        <source>No test conditions are known for %1: give its Function, Frequency and Level, or a line of the conditions defaults that covers it. No value is taken.</source>
        <translation>No test conditions are known for %1: give its Function, Frequency and Level, or a line of the conditions defaults that covers it. No value is taken.</translation>
    </message>
    <message>
        <source>The meter gave no second value to judge against the secondary limits of %1: no value is entered.</source>
        <translation>The meter gave no second value to judge against the secondary limits of %1: no value is entered.</translation>
    </message>
</context>
<context>
    <name>MeterEntry</name>
    <message>
        <source>The meter has no value yet: no value is entered.</source>
        <translation>The meter has no value yet: no value is entered.</translation>
    </message>
    <message>
        <source>The meter shows overload (OL): no value is entered.</source>
        <translation>The meter shows overload (OL): no value is entered.</translation>
    </message>
    <message>
        <source>The meter shows an open circuit: no value is entered.</source>
        <translation>The meter shows an open circuit: no value is entered.</translation>
    </message>
    <message>
        <source>The meter shows a short circuit: no value is entered.</source>
        <translation>The meter shows a short circuit: no value is entered.</translation>
    </message>
    <message>
        <source>The meter is in relative, sorting or calibration mode, so its reading is not the measured value: no value is entered.</source>
        <translation>The meter is in relative, sorting or calibration mode, so its reading is not the measured value: no value is entered.</translation>
    </message>
    <message>
        <source>The meter reports the error status %1: no value is entered.</source>
        <translation>The meter reports the error status %1: no value is entered.</translation>
    </message>
    <message>
        <source>This row has no unit and is compared as text: no meter value is entered.</source>
        <translation>This row has no unit and is compared as text: no meter value is entered.</translation>
    </message>
    <message>
        <source>The meter measures %1, not resistance, capacitance or inductance: no value is entered.</source>
        <translation>The meter measures %1, not resistance, capacitance or inductance: no value is entered.</translation>
    </message>
    <message>
        <source>The unit &quot;%1&quot; of this row is not one a meter value can be written in: no value is entered.</source>
        <translation>The unit &quot;%1&quot; of this row is not one a meter value can be written in: no value is entered.</translation>
    </message>
    <message>
        <source>The meter measures %1, but the unit &quot;%2&quot; of this row is one of %3: no value is entered.</source>
        <translation>The meter measures %1, but the unit &quot;%2&quot; of this row is one of %3: no value is entered.</translation>
    </message>
    <message>
        <source>no value yet</source>
        <translation>no value yet</translation>
    </message>
    <message>
        <source>overload (OL)</source>
        <translation>overload (OL)</translation>
    </message>
    <message>
        <source>open circuit</source>
        <translation>open circuit</translation>
    </message>
    <message>
        <source>short circuit</source>
        <translation>short circuit</translation>
    </message>
    <message>
        <source>relative, sorting or calibration mode</source>
        <translation>relative, sorting or calibration mode</translation>
    </message>
    <message>
        <source>error status %1</source>
        <translation>error status %1</translation>
    </message>
    <message>
        <source>%1 in ohm, F or H, as the meter&apos;s function is</source>
        <translation>%1 in ohm, F or H, as the meter&apos;s function is</translation>
    </message>
    <message>
        <source>, HOLD</source>
        <translation>, HOLD</translation>
    </message>
</context>
<context>
    <name>MeterReader</name>
    <message>
        <source>The meter port %1 cannot be opened: %2.</source>
        <translation>The meter port %1 cannot be opened: %2.</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; could not be sent to the meter on %2: %3.</source>
        <translation>The command &quot;%1&quot; could not be sent to the meter on %2: %3.</translation>
    </message>
    <message>
        <source>The meter on %1 is gone: %2. Connect it again; the next reading opens the port again.</source>
        <translation>The meter on %1 is gone: %2. Connect it again; the next reading opens the port again.</translation>
    </message>
    <message>
        <source>The meter on %1 sent a reply that cannot be read: &quot;%2&quot;.</source>
        <translation>The meter on %1 sent a reply that cannot be read: &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>The meter on %1 had no value ready within %2 ms.</source>
        <translation>The meter on %1 had no value ready within %2 ms.</translation>
    </message>
    <message>
        <source>The meter on %1 did not answer within %2 ms.</source>
        <translation>The meter on %1 did not answer within %2 ms.</translation>
    </message>
    <message>
        <source>The meter on %1 sends no readable data.</source>
        <translation>The meter on %1 sends no readable data.</translation>
    </message>
    <message>
        <source>The reading of the meter on %1 did not settle.</source>
        <translation>The reading of the meter on %1 did not settle.</translation>
    </message>
    <message>
        <source>The meter on %1 sent no readable data within %2 s.</source>
        <translation>The meter on %1 sent no readable data within %2 s.</translation>
    </message>
    <message>
        <source>The meter on %1 is being read.</source>
        <translation>The meter on %1 is being read.</translation>
    </message>
    <message>
        <source>... (%1 bytes in all)</source>
        <translation>... (%1 bytes in all)</translation>
    </message>
    <message>
        <source>%1 %2, serial %3, firmware %4</source>
        <translation>%1 %2, serial %3, firmware %4</translation>
    </message>
</context>
<context>
    <name>MeterReading</name>
    <message>
        <source>no unit</source>
        <translation>no unit</translation>
    </message>
    <message>
        <source>voltage</source>
        <translation>voltage</translation>
    </message>
    <message>
        <source>current</source>
        <translation>current</translation>
    </message>
    <message>
        <source>frequency</source>
        <translation>frequency</translation>
    </message>
    <message>
        <source>diode test</source>
        <translation>diode test</translation>
    </message>
    <message>
        <source>continuity</source>
        <translation>continuity</translation>
    </message>
</context>
<context>
    <name>MeterSettings</name>
    <message>
        <source>protocol &quot;%1&quot; is not one of %2</source>
        <translation>protocol &quot;%1&quot; is not one of %2</translation>
    </message>
    <message>
        <source>port is empty</source>
        <translation>port is empty</translation>
    </message>
    <message>
        <source>baud %1 is not a baud rate</source>
        <translation>baud %1 is not a baud rate</translation>
    </message>
    <message>
        <source>data_bits %1 is not 5, 6, 7 or 8</source>
        <translation>data_bits %1 is not 5, 6, 7 or 8</translation>
    </message>
    <message>
        <source>parity &quot;%1&quot; is not one of %2</source>
        <translation>parity &quot;%1&quot; is not one of %2</translation>
    </message>
    <message>
        <source>stop_bits %1 is not 1 or 2</source>
        <translation>stop_bits %1 is not 1 or 2</translation>
    </message>
    <message>
        <source>query is empty</source>
        <translation>query is empty</translation>
    </message>
    <message>
        <source>terminator is not \n, \r\n or \r</source>
        <translation>terminator is not \n, \r\n or \r</translation>
    </message>
    <message>
        <source>value_field %1 is below 0</source>
        <translation>value_field %1 is below 0</translation>
    </message>
    <message>
        <source>status_field %1 is below -1</source>
        <translation>status_field %1 is below -1</translation>
    </message>
    <message>
        <source>status_field and value_field are the same field</source>
        <translation>status_field and value_field are the same field</translation>
    </message>
    <message>
        <source>ok_status &quot;%1&quot; is not a comma list of numbers</source>
        <translation>ok_status &quot;%1&quot; is not a comma list of numbers</translation>
    </message>
    <message>
        <source>timeout_ms %1 is not above 0</source>
        <translation>timeout_ms %1 is not above 0</translation>
    </message>
    <message>
        <source>settle_count %1 is below 1</source>
        <translation>settle_count %1 is below 1</translation>
    </message>
    <message>
        <source>settle_tolerance %1 is not from 0 up to 1</source>
        <translation>settle_tolerance %1 is not from 0 up to 1</translation>
    </message>
    <message>
        <source>poll_ms %1 is not above 0</source>
        <translation>poll_ms %1 is not above 0</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot;</source>
        <translation>%1 &quot;%2&quot;</translation>
    </message>
    <message>
        <source>status_field &quot;%1&quot;</source>
        <translation>status_field &quot;%1&quot;</translation>
    </message>
    <message>
        <source>model &quot;%1&quot; is not one of %2</source>
        <translation>model &quot;%1&quot; is not one of %2</translation>
    </message>
    <message>
        <source>settle_ms %1 is below 0</source>
        <translation>settle_ms %1 is below 0</translation>
    </message>
    <message>
        <source>secondary_field %1 is below -1</source>
        <translation>secondary_field %1 is below -1</translation>
    </message>
</context>
<context>
    <name>MeterSettingsDlg</name>
    <message>
        <source>Meter settings</source>
        <translation>Meter settings</translation>
    </message>
    <message>
        <source>SCPI, polled line (bench LCR meters)</source>
        <translation>SCPI, polled line (bench LCR meters)</translation>
    </message>
    <message>
        <source>ES51919, 17-byte stream (handheld LCR meters)</source>
        <translation>ES51919, 17-byte stream (handheld LCR meters)</translation>
    </message>
    <message>
        <source>FS9721, 14-byte stream (handheld multimeters)</source>
        <translation>FS9721, 14-byte stream (handheld multimeters)</translation>
    </message>
    <message>
        <source>ES51922, 14-byte stream (handheld multimeters)</source>
        <translation>ES51922, 14-byte stream (handheld multimeters)</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>KETRIN_METER_PORT is set and overrides the port: %1</source>
        <translation>KETRIN_METER_PORT is set and overrides the port: %1</translation>
    </message>
    <message>
        <source>Baud</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>Data bits</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>Parity</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>Stop bits</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>Set-up commands (; between)</source>
        <translation>Set-up commands (; between)</translation>
    </message>
    <message>
        <source>Query</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>Terminator</source>
        <translation>Terminator</translation>
    </message>
    <message>
        <source>Value field (from 0)</source>
        <translation>Value field (from 0)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Status field</source>
        <translation>Status field</translation>
    </message>
    <message>
        <source>OK statuses (comma list)</source>
        <translation>OK statuses (comma list)</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>Resistance function command</source>
        <translation>Resistance function command</translation>
    </message>
    <message>
        <source>Capacitance function command</source>
        <translation>Capacitance function command</translation>
    </message>
    <message>
        <source>Inductance function command</source>
        <translation>Inductance function command</translation>
    </message>
    <message>
        <source>Take settled readings hands-free</source>
        <translation>Take settled readings hands-free</translation>
    </message>
    <message>
        <source>Readings that must agree</source>
        <translation>Readings that must agree</translation>
    </message>
    <message>
        <source>Agreement (relative)</source>
        <translation>Agreement (relative)</translation>
    </message>
    <message>
        <source>Poll interval</source>
        <translation>Poll interval</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>Not stored: %1.</source>
        <translation>Not stored: %1.</translation>
    </message>
    <message>
        <source>Cannot test: %1.</source>
        <translation>Cannot test: %1.</translation>
    </message>
    <message>
        <source>Reading the meter on %1...</source>
        <translation>Reading the meter on %1...</translation>
    </message>
    <message>
        <source>Reading: %1</source>
        <translation>Reading: %1</translation>
    </message>
    <message>
        <source>Secondary value field</source>
        <translation>Secondary value field</translation>
    </message>
    <message>
        <source>Meter model (test conditions)</source>
        <translation>Meter model (test conditions)</translation>
    </message>
    <message>
        <source>Function command ({} is the value)</source>
        <translation>Function command ({} is the value)</translation>
    </message>
    <message>
        <source>Frequency command</source>
        <translation>Frequency command</translation>
    </message>
    <message>
        <source>Level command</source>
        <translation>Level command</translation>
    </message>
    <message>
        <source>Bias command</source>
        <translation>Bias command</translation>
    </message>
    <message>
        <source>Trigger command</source>
        <translation>Trigger command</translation>
    </message>
    <message>
        <source>the model&apos;s</source>
        <translation>the model&apos;s</translation>
    </message>
    <message>
        <source>Wait after a change of conditions</source>
        <translation>Wait after a change of conditions</translation>
    </message>
</context>
<context>
    <name>ReplicationWorker</name>
    <message>
        <source>the results server has no Ketrin tables yet: its administrator makes them once with ketrin-schema</source>
        <translation>the results server has no Ketrin tables yet: its administrator makes them once with ketrin-schema</translation>
    </message>
    <message>
        <source>the results server&apos;s Ketrin tables are of version %1, this station needs version %2: its administrator runs ketrin-schema once</source>
        <translation>the results server&apos;s Ketrin tables are of version %1, this station needs version %2: its administrator runs ketrin-schema once</translation>
    </message>
    <message>
        <source>the results server refuses this station&apos;s rows: a station may only send rows under the name it logs in with, so the station name (results/station or KETRIN_STATION) must be that login (%1)</source>
        <translation>the results server refuses this station&apos;s rows: a station may only send rows under the name it logs in with, so the station name (results/station or KETRIN_STATION) must be that login (%1)</translation>
    </message>
</context>
<context>
    <name>ResultsReplication</name>
    <message>
        <source> - server: %1 waiting</source>
        <translation> - server: %1 waiting</translation>
    </message>
    <message>
        <source>never, since Ketrin started</source>
        <translation>never, since Ketrin started</translation>
    </message>
    <message>
        <source>Results server: %1
Station: %2
</source>
        <translation>Results server: %1
Station: %2
</translation>
    </message>
    <message>
        <source>none</source>
        <translation>none</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>connected</translation>
    </message>
    <message>
        <source>no answer from the server for %1 s</source>
        <translation>no answer from the server for %1 s</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>connecting</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>Status: %1
</source>
        <translation>Status: %1
</translation>
    </message>
    <message>
        <source>Results waiting: %1
</source>
        <translation>Results waiting: %1
</translation>
    </message>
    <message>
        <source>Last success: %1
</source>
        <translation>Last success: %1
</translation>
    </message>
    <message>
        <source>Last error: %1</source>
        <translation>Last error: %1</translation>
    </message>
    <message>
        <source>The results server does not accept this station&apos;s results: %1
They are kept on this station and sent when the server accepts them.</source>
        <translation>The results server does not accept this station&apos;s results: %1
They are kept on this station and sent when the server accepts them.</translation>
    </message>
    <message>
        <source> - server back after %1 s away</source>
        <translation> - server back after %1 s away</translation>
    </message>
</context>
<context>
    <name>SaveReport</name>
    <message>
        <source>LCR meter (%1), Ketrin %2</source>
        <translation>LCR meter (%1), Ketrin %2</translation>
    </message>
    <message>
        <source>the AS9102 forms &quot;%1&quot; could not be written: %2</source>
        <translation>the AS9102 forms &quot;%1&quot; could not be written: %2</translation>
    </message>
    <message>
        <source>The inspection report &quot;%1&quot; could not be written: %2
The workbook is saved as &quot;%3&quot;.</source>
        <translation>The inspection report &quot;%1&quot; could not be written: %2
The workbook is saved as &quot;%3&quot;.</translation>
    </message>
</context>
<context>
    <name>ServerConnectionText</name>
    <message>
        <source>out of memory</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>The results server&apos;s connection string cannot be read: %1</source>
        <translation>The results server&apos;s connection string cannot be read: %1</translation>
    </message>
    <message>
        <source>The password in the results server&apos;s connection string is not used: put it in libpq&apos;s password file (~/.pgpass) or PGPASSWORD.</source>
        <translation>The password in the results server&apos;s connection string is not used: put it in libpq&apos;s password file (~/.pgpass) or PGPASSWORD.</translation>
    </message>
    <message>
        <source>The results server&apos;s connection string cannot be used: the value of %1 contains a semicolon.</source>
        <translation>The results server&apos;s connection string cannot be used: the value of %1 contains a semicolon.</translation>
    </message>
    <message>
        <source>it holds a control character (U+%1)</source>
        <translation>it holds a control character (U+%1)</translation>
    </message>
    <message>
        <source>it is %1 bytes long, and the results server takes names of at most %2 bytes</source>
        <translation>it is %1 bytes long, and the results server takes names of at most %2 bytes</translation>
    </message>
    <message>
        <source>This computer&apos;s name, the station name when neither results/station nor KETRIN_STATION sets one, cannot be used as the station name: %1. Set a station name in results/station.</source>
        <translation>This computer&apos;s name, the station name when neither results/station nor KETRIN_STATION sets one, cannot be used as the station name: %1. Set a station name in results/station.</translation>
    </message>
    <message>
        <source>The station name in %1 cannot be used: %2. Mend %1.</source>
        <translation>The station name in %1 cannot be used: %2. Mend %1.</translation>
    </message>
    <message>
        <source> The results are kept on this station and sent under its name once it can be used.</source>
        <translation> The results are kept on this station and sent under its name once it can be used.</translation>
    </message>
</context>
<context>
    <name>SheetError</name>
    <message>
        <source>No workbook is open.</source>
        <translation>No workbook is open.</translation>
    </message>
    <message>
        <source>%1: the spreadsheet application is no longer running.</source>
        <translation>%1: the spreadsheet application is no longer running.</translation>
    </message>
    <message>
        <source>The spreadsheet application has not been started.</source>
        <translation>The spreadsheet application has not been started.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be opened: it does not exist.</source>
        <translation>The file &quot;%1&quot; could not be opened: it does not exist.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be opened</source>
        <translation>The file &quot;%1&quot; could not be opened</translation>
    </message>
    <message>
        <source>%1: the spreadsheet application cannot read it.</source>
        <translation>%1: the spreadsheet application cannot read it.</translation>
    </message>
    <message>
        <source>%1: it is not a spreadsheet workbook (read as &quot;%2&quot;).</source>
        <translation>%1: it is not a spreadsheet workbook (read as &quot;%2&quot;).</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>%1: the workbook has no sheet.</source>
        <translation>%1: the workbook has no sheet.</translation>
    </message>
    <message>
        <source>The used range could not be read</source>
        <translation>The used range could not be read</translation>
    </message>
    <message>
        <source>The cell (%1, %2) could not be read</source>
        <translation>The cell (%1, %2) could not be read</translation>
    </message>
    <message>
        <source>The rows %1 to %2 could not be read</source>
        <translation>The rows %1 to %2 could not be read</translation>
    </message>
    <message>
        <source>The cells of row %1 could not be written</source>
        <translation>The cells of row %1 could not be written</translation>
    </message>
    <message>
        <source>The workbook could not be saved as &quot;%1&quot;</source>
        <translation>The workbook could not be saved as &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: the folder &quot;%2&quot; does not exist.</source>
        <translation>%1: the folder &quot;%2&quot; does not exist.</translation>
    </message>
    <message>
        <source>The workbook could not be closed</source>
        <translation>The workbook could not be closed</translation>
    </message>
    <message>
        <source>The spreadsheet application could not be started: %1 is missing.</source>
        <translation>The spreadsheet application could not be started: %1 is missing.</translation>
    </message>
    <message>
        <source>The spreadsheet application could not be started: the folder %1 cannot be made.</source>
        <translation>The spreadsheet application could not be started: the folder %1 cannot be made.</translation>
    </message>
    <message>
        <source>The spreadsheet application could not be started: %1.</source>
        <translation>The spreadsheet application could not be started: %1.</translation>
    </message>
    <message>
        <source>The sheet has %1 data rows; at most %2 can be loaded.</source>
        <translation>The sheet has %1 data rows; at most %2 can be loaded.</translation>
    </message>
    <message>
        <source>The spreadsheet application ended before it could be reached.</source>
        <translation>The spreadsheet application ended before it could be reached.</translation>
    </message>
    <message>
        <source>The spreadsheet application did not answer within %1 seconds.</source>
        <translation>The spreadsheet application did not answer within %1 seconds.</translation>
    </message>
    <message>
        <source>The rows %1 to %2 could not be written</source>
        <translation>The rows %1 to %2 could not be written</translation>
    </message>
    <message>
        <source>A new workbook could not be made</source>
        <translation>A new workbook could not be made</translation>
    </message>
    <message>
        <source>A new workbook could not be made: the spreadsheet application gave none.</source>
        <translation>A new workbook could not be made: the spreadsheet application gave none.</translation>
    </message>
    <message>
        <source>A new workbook could not be made: it has no sheet.</source>
        <translation>A new workbook could not be made: it has no sheet.</translation>
    </message>
    <message>
        <source>%1: the spreadsheet application did not answer within %2 seconds and was ended.</source>
        <translation>%1: the spreadsheet application did not answer within %2 seconds and was ended.</translation>
    </message>
    <message>
        <source>The spreadsheet application did not answer within %1 seconds and was ended.</source>
        <translation>The spreadsheet application did not answer within %1 seconds and was ended.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; could not be written</source>
        <translation>The sheet &quot;%1&quot; could not be written</translation>
    </message>
    <message>
        <source>%1: the workbook gave no such sheet.</source>
        <translation>%1: the workbook gave no such sheet.</translation>
    </message>
    <message>
        <source>The sheet &quot;%1&quot; could not be read</source>
        <translation>The sheet &quot;%1&quot; could not be read</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be written to the disk: %2.</source>
        <translation>The file &quot;%1&quot; could not be written to the disk: %2.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be put in place: %2.</source>
        <translation>The file &quot;%1&quot; could not be put in place: %2.</translation>
    </message>
    <message>
        <source>%1: the sheet &quot;%2&quot; is protected against changes. Remove its protection in the workbook&apos;s own program, then open the workbook again.</source>
        <translation>%1: the sheet &quot;%2&quot; is protected against changes. Remove its protection in the workbook&apos;s own program, then open the workbook again.</translation>
    </message>
    <message>
        <source>%1: the spreadsheet application refused it.</source>
        <translation>%1: the spreadsheet application refused it.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>the spreadsheet application cannot read it. Check that it is a whole workbook (.xls, .xlsx or .ods) that its own program opens.</source>
        <translation>the spreadsheet application cannot read it. Check that it is a whole workbook (.xls, .xlsx or .ods) that its own program opens.</translation>
    </message>
    <message>
        <source>the spreadsheet application could not write it. Check that the folder can be written and that the disk has room, then save again.</source>
        <translation>the spreadsheet application could not write it. Check that the folder can be written and that the disk has room, then save again.</translation>
    </message>
    <message>
        <source>%1: the folder &quot;%2&quot; cannot be written. Check that the folder can be written and that the disk has room, then save again.</source>
        <translation>%1: the folder &quot;%2&quot; cannot be written. Check that the folder can be written and that the disk has room, then save again.</translation>
    </message>
    <message>
        <source>The spreadsheet interface could not be set up. Check that LibreOffice Calc (libreoffice-calc-nogui) is installed, then start Ketrin again.</source>
        <translation>The spreadsheet interface could not be set up. Check that LibreOffice Calc (libreoffice-calc-nogui) is installed, then start Ketrin again.</translation>
    </message>
    <message>
        <source>The spreadsheet application could not be reached. Try again; if it happens again, start Ketrin again.</source>
        <translation>The spreadsheet application could not be reached. Try again; if it happens again, start Ketrin again.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be opened: it is %2 MB, more than a component list ever is (at most %3 MB). Check that it is the right file.</source>
        <translation>The file &quot;%1&quot; could not be opened: it is %2 MB, more than a component list ever is (at most %3 MB). Check that it is the right file.</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; could not be opened: its parts unpack to more than %2 MB, though the file is only %3 KB. A component list never does; the file may be damaged or made to do harm. Check where it comes from.</source>
        <translation>The file &quot;%1&quot; could not be opened: its parts unpack to more than %2 MB, though the file is only %3 KB. A component list never does; the file may be damaged or made to do harm. Check where it comes from.</translation>
    </message>
    <message>
        <source>The sheet could not be named &quot;%1&quot;</source>
        <translation>The sheet could not be named &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>Signing</name>
    <message>
        <source>Too many wrong passwords: wait %1 s before the next try.</source>
        <translation>Too many wrong passwords: wait %1 s before the next try.</translation>
    </message>
    <message>
        <source>The account&apos;s name is missing.</source>
        <translation>The account&apos;s name is missing.</translation>
    </message>
    <message>
        <source>The password is missing.</source>
        <translation>The password is missing.</translation>
    </message>
    <message>
        <source>The account or its password is wrong. Too many wrong passwords: wait %1 s before the next try.</source>
        <translation>The account or its password is wrong. Too many wrong passwords: wait %1 s before the next try.</translation>
    </message>
    <message>
        <source>The account or its password is wrong.</source>
        <translation>The account or its password is wrong.</translation>
    </message>
    <message>
        <source>%1 may not sign as %2: the account is not in the group %3 (signoff/group_%4).</source>
        <translation>%1 may not sign as %2: the account is not in the group %3 (signoff/group_%4).</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>关于 Ketrin(&amp;A)...</source>
        <translation>&amp;About Ketrin...</translation>
    </message>
</context>
<context>
    <name>SupervisorCommandLine</name>
    <message>
        <source>Shows the results server to supervisors in a browser: every station live, every board, and the statistics of every component.</source>
        <translation>Shows the results server to supervisors in a browser: every station live, every board, and the statistics of every component.</translation>
    </message>
    <message>
        <source>The results server&apos;s libpq connection string (default: KETRIN_RESULTS_DB).</source>
        <translation>The results server&apos;s libpq connection string (default: KETRIN_RESULTS_DB).</translation>
    </message>
    <message>
        <source>Where the pages are served (default: 127.0.0.1:8080).</source>
        <translation>Where the pages are served (default: 127.0.0.1:8080).</translation>
    </message>
    <message>
        <source>Every request needs this token (default: supervisor/token of the settings file).</source>
        <translation>Every request needs this token (default: supervisor/token of the settings file).</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unexpected argument &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>No results server: give --db CONNSTR or set KETRIN_RESULTS_DB.</source>
        <translation>No results server: give --db CONNSTR or set KETRIN_RESULTS_DB.</translation>
    </message>
    <message>
        <source>--listen needs ADDRESS:PORT, e.g. 127.0.0.1:8080 or [::1]:8080; &apos;%1&apos; is not one.</source>
        <translation>--listen needs ADDRESS:PORT, e.g. 127.0.0.1:8080 or [::1]:8080; &apos;%1&apos; is not one.</translation>
    </message>
    <message>
        <source>The setting supervisor/%1 must be a whole number from %2 to %3; it is &apos;%4&apos;.</source>
        <translation>The setting supervisor/%1 must be a whole number from %2 to %3; it is &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>The setting supervisor/cookie_hours must be a number of hours above 0 (12 by default); it is &apos;%1&apos;.</source>
        <translation>The setting supervisor/cookie_hours must be a number of hours above 0 (12 by default); it is &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>The rules the charts are read by: we (Western Electric, the default) or nelson.</source>
        <translation>The rules the charts are read by: we (Western Electric, the default) or nelson.</translation>
    </message>
    <message>
        <source>--rules needs we or nelson; &apos;%1&apos; is neither.</source>
        <translation>--rules needs we or nelson; &apos;%1&apos; is neither.</translation>
    </message>
    <message>
        <source>The folder the stations save their workbooks into, with their pictures: each board&apos;s page shows the pictures kept with its results.</source>
        <translation>The folder the stations save their workbooks into, with their pictures: each board&apos;s page shows the pictures kept with its results.</translation>
    </message>
    <message>
        <source>--images needs a folder that can be read; &apos;%1&apos; is not one.</source>
        <translation>--images needs a folder that can be read; &apos;%1&apos; is not one.</translation>
    </message>
</context>
<context>
    <name>SupervisorHtml</name>
    <message>
        <source>Stations</source>
        <translation>Stations</translation>
    </message>
    <message>
        <source>Boards</source>
        <translation>Boards</translation>
    </message>
    <message>
        <source>Gage studies</source>
        <translation>Gage studies</translation>
    </message>
    <message>
        <source>boards in time order</source>
        <translation>boards in time order</translation>
    </message>
</context>
<context>
    <name>SupervisorMain</name>
    <message>
        <source>Listening on %1 without a token: anyone who reaches this port reads every result. Set supervisor/token in the settings file or give --token.</source>
        <translation>Listening on %1 without a token: anyone who reaches this port reads every result. Set supervisor/token in the settings file or give --token.</translation>
    </message>
    <message>
        <source>Serving http://%1:%2/ from the results server %3</source>
        <translation>Serving http://%1:%2/ from the results server %3</translation>
    </message>
</context>
<context>
    <name>SupervisorPage</name>
    <message>
        <source>Only %1 boards: below %2 boards every figure is uncertain.</source>
        <translation>Only %1 boards: below %2 boards every figure is uncertain.</translation>
    </message>
    <message>
        <source>boards: %1</source>
        <translation>boards: %1</translation>
    </message>
    <message>
        <source>%1 by %2</source>
        <translation>%1 by %2</translation>
    </message>
    <message>
        <source>Components of %1</source>
        <translation>Components of %1</translation>
    </message>
    <message>
        <source>boards: %1, each board&apos;s last result</source>
        <translation>boards: %1, each board&apos;s last result</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 on %2</translation>
    </message>
    <message>
        <source>Std %1, min %2, max %3 %4; n %5, mean %6, SD %7; Cp %8, Cpk %9, Ppk %10</source>
        <translation>Std %1, min %2, max %3 %4; n %5, mean %6, SD %7; Cp %8, Cpk %9, Ppk %10</translation>
    </message>
    <message>
        <source>mean %1</source>
        <translation>mean %1</translation>
    </message>
    <message>
        <source>LCL %1</source>
        <translation>LCL %1</translation>
    </message>
    <message>
        <source>UCL %1</source>
        <translation>UCL %1</translation>
    </message>
    <message>
        <source>MR %1</source>
        <translation>MR %1</translation>
    </message>
    <message>
        <source>95 % %1–%2</source>
        <translation>95 % %1–%2</translation>
    </message>
    <message>
        <source>95 % ≥ %1</source>
        <translation>95 % ≥ %1</translation>
    </message>
    <message>
        <source>Yield %1 (pass %2 of pass and fail %3); incomplete %4, abandoned %5</source>
        <translation>Yield %1 (pass %2 of pass and fail %3); incomplete %4, abandoned %5</translation>
    </message>
    <message>
        <source>Board %1</source>
        <translation>Board %1</translation>
    </message>
    <message>
        <source>LSL %1</source>
        <translation>LSL %1</translation>
    </message>
    <message>
        <source>USL %1</source>
        <translation>USL %1</translation>
    </message>
    <message>
        <source>The latest %1 of %2 boards; the limits are of all of them.</source>
        <translation>The latest %1 of %2 boards; the limits are of all of them.</translation>
    </message>
    <message>
        <source>nominal %1</source>
        <translation>nominal %1</translation>
    </message>
    <message>
        <source>Rule alarms (%1)</source>
        <translation>Rule alarms (%1)</translation>
    </message>
    <message>
        <source>Rule %1, %2: board %3 (%4), %5</source>
        <translation>Rule %1, %2: board %3 (%4), %5</translation>
    </message>
    <message>
        <source>Gage study %1</source>
        <translation>Gage study %1</translation>
    </message>
    <message>
        <source>%1 on %2: %3 parts, %4 operators, %5 trials; %6 of %7 values</source>
        <translation>%1 on %2: %3 parts, %4 operators, %5 trials; %6 of %7 values</translation>
    </message>
    <message>
        <source>The interaction&apos;s p-value is above %1: it is pooled into the repeatability.</source>
        <translation>The interaction&apos;s p-value is above %1: it is pooled into the repeatability.</translation>
    </message>
    <message>
        <source>The interaction&apos;s p-value is %1 or below: it is kept.</source>
        <translation>The interaction&apos;s p-value is %1 or below: it is kept.</translation>
    </message>
    <message>
        <source>%GRR %1 % of the study variation%2; %3 distinct categories (%4): %5</source>
        <translation>%GRR %1 % of the study variation%2; %3 distinct categories (%4): %5</translation>
    </message>
    <message>
        <source>, %1 % of the tolerance</source>
        <translation>, %1 % of the tolerance</translation>
    </message>
    <message>
        <source>Picture of %1</source>
        <translation>Picture of %1</translation>
    </message>
</context>
<context>
    <name>SupervisorServerText</name>
    <message>
        <source>Cannot listen on %1:%2.</source>
        <translation>Cannot listen on %1:%2.</translation>
    </message>
    <message>
        <source>Token required</source>
        <translation>Token required</translation>
    </message>
    <message>
        <source>This supervisor needs its token: open /?token=... once in this browser.</source>
        <translation>This supervisor needs its token: open /?token=... once in this browser.</translation>
    </message>
    <message>
        <source>Ketrin supervisor</source>
        <translation>Ketrin supervisor</translation>
    </message>
    <message>
        <source>since must be a day (2026-12-24) or a time in ISO 8601.</source>
        <translation>since must be a day (2026-12-24) or a time in ISO 8601.</translation>
    </message>
    <message>
        <source>workbook must be the SHA-256 of a workbook (64 hexadecimal digits).</source>
        <translation>workbook must be the SHA-256 of a workbook (64 hexadecimal digits).</translation>
    </message>
    <message>
        <source>No results for this location.</source>
        <translation>No results for this location.</translation>
    </message>
    <message>
        <source>The pages are only read (GET).</source>
        <translation>The pages are only read (GET).</translation>
    </message>
    <message>
        <source>There is no such page.</source>
        <translation>There is no such page.</translation>
    </message>
    <message>
        <source>Too many pages are live at once.</source>
        <translation>Too many pages are live at once.</translation>
    </message>
    <message>
        <source>The results server cannot be read now; the supervisor&apos;s log says why.</source>
        <translation>The results server cannot be read now; the supervisor&apos;s log says why.</translation>
    </message>
    <message>
        <source>%1 must not hold a NUL character.</source>
        <translation>%1 must not hold a NUL character.</translation>
    </message>
    <message>
        <source>rules must be we or nelson.</source>
        <translation>rules must be we or nelson.</translation>
    </message>
    <message>
        <source>until must be a day (2026-12-24) or a time in ISO 8601.</source>
        <translation>until must be a day (2026-12-24) or a time in ISO 8601.</translation>
    </message>
    <message>
        <source>result must be pass, fail, incomplete or abandoned.</source>
        <translation>result must be pass, fail, incomplete or abandoned.</translation>
    </message>
    <message>
        <source>attempt must be a whole number.</source>
        <translation>attempt must be a whole number.</translation>
    </message>
    <message>
        <source>A board is its station, serial and attempt, or its session.</source>
        <translation>A board is its station, serial and attempt, or its session.</translation>
    </message>
    <message>
        <source>No such board.</source>
        <translation>No such board.</translation>
    </message>
    <message>
        <source>study must be a study&apos;s identifier.</source>
        <translation>study must be a study&apos;s identifier.</translation>
    </message>
    <message>
        <source>No pictures are served: the supervisor was started without --images.</source>
        <translation>No pictures are served: the supervisor was started without --images.</translation>
    </message>
    <message>
        <source>This board has no such picture.</source>
        <translation>This board has no such picture.</translation>
    </message>
</context>
<context>
    <name>SupervisorStore</name>
    <message>
        <source>The results server holds no results yet: it has no measurement table.</source>
        <translation>The results server holds no results yet: it has no measurement table.</translation>
    </message>
    <message>
        <source>The results server holds no gage studies.</source>
        <translation>The results server holds no gage studies.</translation>
    </message>
    <message>
        <source>No such gage study.</source>
        <translation>No such gage study.</translation>
    </message>
</context>
<context>
    <name>TestConditions</name>
    <message>
        <source>The meter measures with DC, this row at %1: set the meter to %1.</source>
        <translation>The meter measures with DC, this row at %1: set the meter to %1.</translation>
    </message>
    <message>
        <source>The meter measures at %1, this row at %2: set the meter to %2.</source>
        <translation>The meter measures at %1, this row at %2: set the meter to %2.</translation>
    </message>
    <message>
        <source>No open/short correction has been made at %1: choose Correction... in the menu first.</source>
        <translation>No open/short correction has been made at %1: choose Correction... in the menu first.</translation>
    </message>
    <message>
        <source>The open/short correction at %1 is older than %2 hours: choose Correction... in the menu first.</source>
        <translation>The open/short correction at %1 is older than %2 hours: choose Correction... in the menu first.</translation>
    </message>
    <message>
        <source>Open correction at %1: hold the probe open, as when measuring, then press Enter.</source>
        <translation>Open correction at %1: hold the probe open, as when measuring, then press Enter.</translation>
    </message>
    <message>
        <source>Short correction at %1: short the probe, then press Enter.</source>
        <translation>Short correction at %1: short the probe, then press Enter.</translation>
    </message>
</context>
<context>
    <name>TypedEntry</name>
    <message>
        <source>No value was typed: nothing is recorded. Type the measured value, or NG for a part that cannot be measured.</source>
        <translation>No value was typed: nothing is recorded. Type the measured value, or NG for a part that cannot be measured.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number: write the decimal point as a point (4.7), not as a comma. Nothing is recorded.</source>
        <translation>&quot;%1&quot; is not a number: write the decimal point as a point (4.7), not as a comma. Nothing is recorded.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number: nothing is recorded. Type digits with an optional point and exponent (4.7, -0.01, 1e-3), or NG.</source>
        <translation>&quot;%1&quot; is not a number: nothing is recorded. Type digits with an optional point and exponent (4.7, -0.01, 1e-3), or NG.</translation>
    </message>
    <message>
        <source>The unit &quot;%1&quot; typed cannot be converted into the unit &quot;%2&quot; of this row: nothing is recorded.</source>
        <translation>The unit &quot;%1&quot; typed cannot be converted into the unit &quot;%2&quot; of this row: nothing is recorded.</translation>
    </message>
    <message>
        <source>The unit &quot;%1&quot; typed is one of %2, but the unit &quot;%3&quot; of this row is one of %4: nothing is recorded.</source>
        <translation>The unit &quot;%1&quot; typed is one of %2, but the unit &quot;%3&quot; of this row is one of %4: nothing is recorded.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is beyond the range of the numbers that can be judged: nothing is recorded.</source>
        <translation>&quot;%1&quot; is beyond the range of the numbers that can be judged: nothing is recorded.</translation>
    </message>
</context>
<context>
    <name>Units</name>
    <message>
        <source>resistance</source>
        <translation>resistance</translation>
    </message>
    <message>
        <source>capacitance</source>
        <translation>capacitance</translation>
    </message>
    <message>
        <source>inductance</source>
        <translation>inductance</translation>
    </message>
</context>
</TS>
