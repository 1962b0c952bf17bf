<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>torv::ui::AdvancePageWidget</name>
    <message>
        <source>Command options</source>
        <translation>コマンドオプション</translation>
    </message>
    <message>
        <source>Blank check before Erase</source>
        <translation>消去前にブランクチェック</translation>
    </message>
    <message>
        <source>Read verify after Program</source>
        <translation>書き込み後にリードベリファイ</translation>
    </message>
    <message>
        <source>Security flag after Program</source>
        <translation>書き込み後にセキュリティフラグ設定</translation>
    </message>
    <message>
        <source>Checksum after Program</source>
        <translation>書き込み後にチェックサム</translation>
    </message>
    <message>
        <source>Security flag settings</source>
        <translation>セキュリティフラグ設定</translation>
    </message>
    <message>
        <source>Disable Chip Erase</source>
        <translation>チップ消去禁止</translation>
    </message>
    <message>
        <source>Disable Block Erase</source>
        <translation>ブロック消去禁止</translation>
    </message>
    <message>
        <source>Disable Program</source>
        <translation>書き込み禁止</translation>
    </message>
    <message>
        <source>Disable Boot block cluster reprogramming</source>
        <translation>ブートブロッククラスタ書き換え禁止</translation>
    </message>
    <message>
        <source>Target Reset Message</source>
        <translation>ターゲットリセットメッセージ</translation>
    </message>
</context>
<context>
    <name>torv::ui::SetupSheetDialog</name>
    <message>
        <source>Device Setup</source>
        <translation>デバイス設定</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>標準</translation>
    </message>
    <message>
        <source>Advance</source>
        <translation>詳細</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>torv::ui::StandardPageWidget</name>
    <message>
        <source>Target Reset Message</source>
        <translation>ターゲットリセットメッセージ</translation>
    </message>
    <message>
        <source>Parameter file</source>
        <translation>パラメータファイル</translation>
    </message>
    <message>
        <source>PRM File Read</source>
        <translation>PRMファイル読み込み</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>通信速度</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>周波数</translation>
    </message>
    <message>
        <source>MHz</source>
        <translation>MHz</translation>
    </message>
    <message>
        <source>Multiply rate</source>
        <translation>逓倍率</translation>
    </message>
    <message>
        <source>Operation Mode</source>
        <translation>動作モード</translation>
    </message>
    <message>
        <source>Chip</source>
        <translation>チップ</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>ブロック</translation>
    </message>
    <message>
        <source>Area</source>
        <translation>エリア</translation>
    </message>
    <message>
        <source>Show Address</source>
        <translation>アドレス表示</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>End</source>
        <translation>終了</translation>
    </message>
</context>
</TS>
