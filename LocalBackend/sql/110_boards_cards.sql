set client_min_messages = warning;
-- Boards, their cards, script versions and card voice notes. Safe to run again.

create table if not exists public.planner_boards (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  title text not null,
  description text,
  columns_order text[],
  settings jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists planner_boards_user on public.planner_boards (user_id);
create index if not exists planner_boards_org on public.planner_boards (organization_id);

create table if not exists public.planner_cards (
  id uuid primary key default gen_random_uuid(),
  board_id uuid not null references public.planner_boards(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  title text not null default '',
  script text not null default '',
  shoot_notes text not null default '',
  caption text,
  hashtags text,
  script_voice_url text,
  shoot_notes_voice_url text,
  reference_links jsonb not null default '[]'::jsonb check (jsonb_typeof(reference_links) = 'array'),
  status text not null default 'idea',
  position integer not null default 0,
  priority text not null default 'normal' check (priority in ('low', 'normal', 'high', 'urgent')),
  tags text[] not null default '{}',
  saved_tag_ids text[] not null default '{}',
  color text,
  platform text not null default 'other'
    check (platform in ('youtube', 'instagram', 'tiktok', 'podcast', 'twitter', 'linkedin', 'other')),
  content_type text not null default 'other'
    check (content_type in ('video', 'short', 'reel', 'story', 'podcast', 'post', 'thread', 'other')),
  due_date date,
  published_at timestamptz,
  archived_at timestamptz,
  checklist_total integer not null default 0 check (checklist_total >= 0),
  checklist_done integer not null default 0 check (checklist_done >= 0),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists planner_cards_board on public.planner_cards (board_id, position);

-- A card lives in its board's workspace, whatever the client sends.
create or replace function public.planner_cards_follow_board() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  select b.organization_id into new.organization_id from public.planner_boards b where b.id = new.board_id;
  return new;
end $$;
drop trigger if exists planner_cards_follow_board on public.planner_cards;
create trigger planner_cards_follow_board before insert or update of board_id, organization_id on public.planner_cards
  for each row execute function public.planner_cards_follow_board();

create or replace function public.can_read_card(card uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_cards c
                 where c.id = card and public.can_read_scoped(c.user_id, c.organization_id))
$$;

create or replace function public.can_write_card(card uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_cards c
                 where c.id = card and public.can_write_scoped(c.user_id, c.organization_id))
$$;

create or replace function public.can_delete_card(card uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_cards c
                 where c.id = card and public.can_delete_scoped(c.user_id, c.organization_id))
$$;

-- The card's sponsorship fee and payment: seeing them, or with require_edit changing them (which
-- also takes the right to edit the card).
create or replace function public.can_see_card_money(card uuid, require_edit boolean) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_cards c
                 where c.id = card
                   and public.can_see_money_scoped(c.user_id, c.organization_id, require_edit)
                   and (not require_edit or public.can_write_scoped(c.user_id, c.organization_id)))
$$;

create or replace function public.can_read_board(board uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_boards b
                 where b.id = board and public.can_read_scoped(b.user_id, b.organization_id))
$$;

create table if not exists public.planner_card_script_versions (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  field text not null default 'script' check (field in ('script', 'shoot_notes')),
  content_html text not null default '',
  content_text text not null default '',
  word_count integer not null default 0,
  char_count integer not null default 0,
  name text,
  created_by uuid default auth.uid(),
  author_name text,
  author_avatar_url text,
  created_at timestamptz not null default now()
);
create index if not exists planner_card_script_versions_card on public.planner_card_script_versions (card_id, created_at);

create table if not exists public.planner_card_voice_notes (
  id uuid primary key default gen_random_uuid(),
  card_id uuid not null references public.planner_cards(id) on delete cascade,
  board_id uuid not null references public.planner_boards(id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users(id) on delete cascade,
  organization_id uuid references public.organizations(id) on delete cascade,
  url text not null,
  duration_seconds integer,
  position integer not null default 0,
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists planner_card_voice_notes_card on public.planner_card_voice_notes (card_id, position);

-- A script version and a voice note belong to their card: their workspace and board are the card's,
-- and their author is whoever adds them, whatever the client sends.
create or replace function public.planner_card_children_follow_card() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  card public.planner_cards%rowtype;
begin
  select * into card from public.planner_cards c where c.id = new.card_id;
  new.organization_id := card.organization_id;
  if tg_table_name = 'planner_card_voice_notes' then
    new.board_id := card.board_id;
  end if;
  if tg_op = 'INSERT' and auth.uid() is not null then
    new.user_id := auth.uid();
    new.created_by := auth.uid();
  elsif tg_op = 'UPDATE' then
    new.user_id := old.user_id;
    new.created_by := old.created_by;
  end if;
  return new;
end $$;
drop trigger if exists planner_card_script_versions_follow_card on public.planner_card_script_versions;
create trigger planner_card_script_versions_follow_card before insert or update on public.planner_card_script_versions
  for each row execute function public.planner_card_children_follow_card();
drop trigger if exists planner_card_voice_notes_follow_card on public.planner_card_voice_notes;
create trigger planner_card_voice_notes_follow_card before insert or update on public.planner_card_voice_notes
  for each row execute function public.planner_card_children_follow_card();

-- When a card changes board or workspace its rows go along, and so do a board's cards when the
-- board changes workspace; otherwise they would stay visible where the card no longer is.
create or replace function public.planner_cards_carry_children() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  update public.planner_card_voice_notes set board_id = new.board_id, organization_id = new.organization_id
   where card_id = new.id;
  update public.planner_card_script_versions set organization_id = new.organization_id where card_id = new.id;
  return null;
end $$;
drop trigger if exists planner_cards_carry_children on public.planner_cards;
create trigger planner_cards_carry_children after update of board_id, organization_id on public.planner_cards
  for each row when (new.board_id is distinct from old.board_id or new.organization_id is distinct from old.organization_id)
  execute function public.planner_cards_carry_children();

create or replace function public.planner_boards_carry_cards() returns trigger
language plpgsql security definer set search_path = public as $$
begin
  update public.planner_cards set organization_id = new.organization_id where board_id = new.id;
  return null;
end $$;
drop trigger if exists planner_boards_carry_cards on public.planner_boards;
create trigger planner_boards_carry_cards after update of organization_id on public.planner_boards
  for each row when (new.organization_id is distinct from old.organization_id)
  execute function public.planner_boards_carry_cards();

select public.use_touch('planner_boards');
select public.use_touch('planner_cards');
select public.use_touch('planner_card_voice_notes');

select public.use_scoped_policies('planner_boards');
select public.use_scoped_policies('planner_cards');
select public.use_card_child_policies('planner_card_script_versions');
select public.use_card_child_policies('planner_card_voice_notes');

-- A new card must go on a board its author may write to.
drop policy if exists planner_cards_insert on public.planner_cards;
create policy planner_cards_insert on public.planner_cards for insert to authenticated with check (
  user_id = (select auth.uid()) and public.can_read_board(board_id) and public.can_write_scoped(user_id, organization_id)
);
-- Moving a card is putting it on another board: the same test as for a new one.
drop policy if exists planner_cards_update on public.planner_cards;
create policy planner_cards_update on public.planner_cards for update to authenticated
  using (public.can_write_scoped(user_id, organization_id))
  with check (public.can_read_board(board_id) and public.can_write_scoped(user_id, organization_id));

select public.use_realtime('planner_boards', 'user_id', 'organization_id');
select public.use_realtime('planner_cards', 'board_id', 'user_id', 'organization_id');
select public.use_realtime('planner_card_script_versions', 'card_id');
select public.use_realtime('planner_card_voice_notes', 'card_id', 'board_id', 'user_id', 'organization_id');
