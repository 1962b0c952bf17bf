<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>torv::ui::AboutBox</name>
    <message>
        <source>About TORV</source>
        <translation>TORV のバージョン情報</translation>
    </message>
    <message>
        <source>TORV flash programmer</source>
        <translation>TORV フラッシュ・プログラマ</translation>
    </message>
    <message>
        <source>Copyright (C) the torv developers</source>
        <translation>Copyright (C) the torv developers</translation>
    </message>
</context>
<context>
    <name>torv::ui::Commands</name>
    <message>
        <source>&amp;Load...</source>
        <translation>ロード(&amp;L)...</translation>
    </message>
    <message>
        <source>Load Hex Or S-Rec File.
Load</source>
        <translation>HEX ファイルまたは S レコード・ファイルをロードします。
ロード</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>Quit the application.
Exit</source>
        <translation>アプリケーションを終了します。
終了</translation>
    </message>
    <message>
        <source>&amp;Blank Check</source>
        <translation>ブランク・チェック(&amp;B)</translation>
    </message>
    <message>
        <source>Check if the target device is blank.
Blank</source>
        <translation>ターゲット・デバイスがブランクかどうかを調べます。
ブランク</translation>
    </message>
    <message>
        <source>&amp;Erase</source>
        <translation>消去(&amp;E)</translation>
    </message>
    <message>
        <source>Erase the target device.
Erase</source>
        <translation>ターゲット・デバイスを消去します。
消去</translation>
    </message>
    <message>
        <source>&amp;Program</source>
        <translation>書き込み(&amp;P)</translation>
    </message>
    <message>
        <source>Program the target device.
Program</source>
        <translation>ターゲット・デバイスに書き込みます。
書き込み</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>ベリファイ(&amp;V)</translation>
    </message>
    <message>
        <source>Verify the contents of a programmed target device.
Verify</source>
        <translation>書き込んだターゲット・デバイスの内容をベリファイします。
ベリファイ</translation>
    </message>
    <message>
        <source>Securit&amp;y</source>
        <translation>セキュリティ(&amp;Y)</translation>
    </message>
    <message>
        <source>Set the security flag in the target device.
WriteSecurity</source>
        <translation>ターゲット・デバイスにセキュリティ・フラグを設定します。
セキュリティ設定</translation>
    </message>
    <message>
        <source>CheckSu&amp;m</source>
        <translation>チェックサム(&amp;M)</translation>
    </message>
    <message>
        <source>Get the checksum from the target device.
Checksum</source>
        <translation>ターゲット・デバイスからチェックサムを取得します。
チェックサム</translation>
    </message>
    <message>
        <source>&amp;Autoprocedure(EPV)</source>
        <translation>オートプロシージャ(EPV)(&amp;A)</translation>
    </message>
    <message>
        <source>Blank check, erase, program and verify the target device.
Autoprocedure</source>
        <translation>ターゲット・デバイスのブランク・チェック、消去、書き込み、ベリファイを行います。
オートプロシージャ</translation>
    </message>
    <message>
        <source>Si&amp;gnature read</source>
        <translation>シグネチャ読み出し(&amp;G)</translation>
    </message>
    <message>
        <source>Read the signature out of the target device.
SignatureRead</source>
        <translation>ターゲット・デバイスからシグネチャを読み出します。
シグネチャ読み出し</translation>
    </message>
    <message>
        <source>Get Securi&amp;ty settings</source>
        <translation>セキュリティ設定の取得(&amp;T)</translation>
    </message>
    <message>
        <source>Get the security settings from the target device.
ReadSecurity</source>
        <translation>ターゲット・デバイスからセキュリティ設定を取得します。
セキュリティ読み出し</translation>
    </message>
    <message>
        <source>&amp;Setup...</source>
        <translation>セットアップ(&amp;S)...</translation>
    </message>
    <message>
        <source>Setup parameters for the target device.
Setup</source>
        <translation>ターゲット・デバイスのパラメータを設定します。
セットアップ</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>接続(&amp;C)</translation>
    </message>
    <message>
        <source>Connect/Disconnect Programmer and the target device.
Connect</source>
        <translation>プログラマとターゲット・デバイスを接続/切断します。
接続</translation>
    </message>
    <message>
        <source>&amp;Toolbar</source>
        <translation>ツール バー(&amp;T)</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>ステータス バー(&amp;S)</translation>
    </message>
    <message>
        <source>&amp;About TORV...</source>
        <translation>バージョン情報(&amp;A)...</translation>
    </message>
    <message>
        <source>Display program information, version number and copyright.
About</source>
        <translation>プログラム情報、バージョン番号、著作権を表示します。
バージョン情報</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation>デバイス(&amp;D)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>表示(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
</context>
<context>
    <name>torv::ui::MainWindow</name>
    <message>
        <source>Ready</source>
        <translation>レディ</translation>
    </message>
</context>
<context>
    <name>torv::ui::StatusPanel</name>
    <message>
        <source>Device</source>
        <translation>デバイス</translation>
    </message>
    <message>
        <source>Name :</source>
        <translation>名前 :</translation>
    </message>
    <message>
        <source>CPU Version :</source>
        <translation>CPU バージョン :</translation>
    </message>
    <message>
        <source>Firm Version :</source>
        <translation>ファーム・バージョン :</translation>
    </message>
    <message>
        <source>ExtCode :</source>
        <translation>拡張コード :</translation>
    </message>
    <message>
        <source>Vendor :</source>
        <translation>ベンダ :</translation>
    </message>
    <message>
        <source>Parameter file</source>
        <translation>パラメータ・ファイル</translation>
    </message>
    <message>
        <source>Format :</source>
        <translation>フォーマット :</translation>
    </message>
    <message>
        <source>Version :</source>
        <translation>バージョン :</translation>
    </message>
    <message>
        <source>Processor Ver. :</source>
        <translation>プロセッサ Ver. :</translation>
    </message>
    <message>
        <source>Load file</source>
        <translation>ロード・ファイル</translation>
    </message>
    <message>
        <source>Date :</source>
        <translation>日付 :</translation>
    </message>
    <message>
        <source>Chksum :</source>
        <translation>チェックサム :</translation>
    </message>
    <message>
        <source>Area :</source>
        <translation>エリア :</translation>
    </message>
    <message>
        <source>Connection to device</source>
        <translation>デバイスとの接続</translation>
    </message>
    <message>
        <source>Port :</source>
        <translation>ポート :</translation>
    </message>
    <message>
        <source>Speed :</source>
        <translation>速度 :</translation>
    </message>
    <message>
        <source>Range :</source>
        <translation>範囲 :</translation>
    </message>
    <message>
        <source>Freq. :</source>
        <translation>周波数 :</translation>
    </message>
    <message>
        <source>Multiply :</source>
        <translation>逓倍 :</translation>
    </message>
</context>
</TS>
